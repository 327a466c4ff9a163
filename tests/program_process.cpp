// Running the real program under a test's control.
#include "tests/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using Clock = std::chrono::steady_clock;

// Starts a program with its descriptors redirected, then gathers what it prints into two strings
// until a condition, the end or a deadline. The constructor forks, feeds all of the input and
// keeps the read ends of the pipes. ReadUntil and Finish both pull data through ReadSome, which
// closes a stream at its end and marks it with -1; Finish then reaps the child, and the destructor
// kills one not yet reaped. Two free helpers count report markers and capture a shell command's
// output.
ProgramProcess::ProgramProcess(const std::string& binary, const ProgramSetup& setup) {
  int input[2], output[2] = {-1, -1}, error[2] = {-1, -1};
  if (pipe(input) != 0 || (setup.pipe_output && pipe(output) != 0) ||
      (setup.pipe_error && pipe(error) != 0)) {
    return;
  }
  // The command line is made before the fork: the child only sets up and execs.
  std::vector<std::string> words = setup.launcher;
  // The last word is argv[0] when the binary runs directly, because execv gets the path
  // separately; under a launcher it is the binary's path as an argument.
  words.push_back(setup.launcher.empty() ? "tesmirov" : binary);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string& path = setup.launcher.empty() ? binary : setup.launcher.front();
  pid_ = fork();
  if (pid_ == 0) {
    for (const auto& [name, value] : setup.environment) {
      if (value != nullptr)
        setenv(name.c_str(), value, 1);
      else
        unsetenv(name.c_str());
    }
    dup2(input[0], STDIN_FILENO);
    if (setup.pipe_output) {
      dup2(output[1], STDOUT_FILENO);
    } else if (!setup.output_file.empty()) {
      dup2(open(setup.output_file.c_str(), O_WRONLY), STDOUT_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    if (setup.pipe_error)
      dup2(error[1], STDERR_FILENO);
    else
      close(STDERR_FILENO);
    // Nothing else of the test's is left open in the program.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(input[0]);
  const ssize_t written = write(input[1], setup.input.data(), setup.input.size());
  static_cast<void>(written);
  close(input[1]);
  if (setup.pipe_output) {
    // The parent must drop its write end, or the read end would never report end of file after the
    // child exits.
    close(output[1]);
    output_fd_ = output[0];
  }
  if (setup.pipe_error) {
    close(error[1]);
    error_fd_ = error[0];
  }
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
  if (error_fd_ >= 0) close(error_fd_);
}

bool ProgramProcess::ReadSome(Clock::time_point until) {
  // The cast truncates, so with 0.6 ms left the count is 0 and the deadline counts as passed.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (left.count() <= 0 || (output_fd_ < 0 && error_fd_ < 0)) return false;
  // poll skips negative descriptors and leaves their revents 0, so a closed stream can stay in the
  // array.
  pollfd ready[2] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}};
  if (poll(ready, 2, static_cast<int>(left.count())) <= 0) return false;
  const struct {
    pollfd& ready;
    int& fd;
    std::string& text;
  } kStreams[] = {{ready[0], output_fd_, output_}, {ready[1], error_fd_, error_}};
  for (const auto& s : kStreams) {
    if (s.fd < 0 || s.ready.revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n > 0) {
      s.text.append(buffer, static_cast<size_t>(n));
    } else {
      close(s.fd);
      s.fd = -1;
    }
  }
  return true;
}

bool ProgramProcess::ReadUntil(const std::function<bool(const std::string&)>& done,
                               Clock::duration limit) {
  const auto until = Clock::now() + limit;
  while (!done(output_)) {
    if (!ReadSome(until)) return done(output_);
  }
  return true;
}

int ProgramProcess::Finish(Clock::duration limit, int* signal) {
  if (signal != nullptr) *signal = 0;
  const auto until = Clock::now() + limit;
  while (ReadSome(until)) {
  }
  int status = 0;
  // WNOHANG gives 0 while the child still runs; the deadline is shared with the reading above, not
  // started afresh.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // exited_ stays false here, so the destructor still kills and reaps the child.
    if (Clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  exited_ = true;
  if (WIFSIGNALED(status) && signal != nullptr) *signal = WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ReportLines(const std::string& output) {
  int lines = 0;
  for (size_t at = output.find("narysowano w: "); at != std::string::npos;
       at = output.find("narysowano w: ", at + 1)) {
    ++lines;
  }
  return lines;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    // A short read is appended by its real length; 0 ends the loop.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}
