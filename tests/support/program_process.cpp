// Running the real program under a test's control.
#include "tests/support/program_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// Whether `fd` is one that the program gets (ProgramSetup::passed).
bool PassedAs(const ProgramSetup& setup, int fd) {
  for (const ProgramSetup::Passed& p : setup.passed)
    if (p.number == fd) return true;
  return false;
}

// The child's last steps, the same however its descriptors were set up: the
// environment, the descriptors passed on, nothing else of the test's left
// open, and the program.
[[noreturn]] void Exec(const std::string& path, std::vector<char*>& argv,
                       const ProgramSetup& setup) {
  for (const auto& [name, value] : setup.environment) {
    if (value != nullptr)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  if (setup.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
  for (const ProgramSetup::Passed& p : setup.passed) {
    // dup2 leaves a descriptor on itself as it was: close-on-exec, maybe.
    const bool moved =
        p.fd == p.number ? fcntl(p.fd, F_SETFD, 0) == 0 : dup2(p.fd, p.number) == p.number;
    if (!moved) _exit(126);
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (!PassedAs(setup, fd)) close(fd);
  execvp(path.c_str(), argv.data());
  _exit(127);
}

// Where `stream` is a pipe, `ends` is made one; false when that fails.
bool PipeFor(Stream stream, int ends[2]) {
  if (stream != Stream::kPipe && stream != Stream::kUnread) return true;
  if (pipe(ends) != 0) return false;
  // Nobody reads it, from before the program starts.
  if (stream == Stream::kUnread) {
    close(ends[0]);
    ends[0] = -1;
  }
  return true;
}

// In the child: points `fd` at the pipe `ends`, or closes it or leaves it.
void Connect(Stream stream, const int ends[2], int fd) {
  if (stream == Stream::kPipe || stream == Stream::kUnread)
    dup2(ends[1], fd);
  else if (stream == Stream::kClosed)
    close(fd);
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string& binary, const ProgramSetup& setup) {
  // The command line is made before the fork: the child only sets up and execs.
  std::vector<std::string> words = setup.launcher;
  words.push_back(setup.launcher.empty() ? "tesmirov" : binary);
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string& path = setup.launcher.empty() ? binary : setup.launcher.front();

  if (setup.terminal) {
    winsize size{24, 80, 0, 0};
    int terminal = -1;
    pid_ = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid_ == 0) {
      termios modes{};
      tcgetattr(STDIN_FILENO, &modes);
      modes.c_oflag &= ~OPOST;
      tcsetattr(STDIN_FILENO, TCSANOW, &modes);
      Exec(path, argv, setup);
    }
    if (pid_ < 0) return;
    output_fd_ = terminal;
    // Its own descriptor: the output side is closed when the program has gone.
    input_fd_ = dup(terminal);
    if (!setup.input.empty()) Type(setup.input);
    return;
  }

  int input[2], output[2] = {-1, -1}, error[2] = {-1, -1};
  const Stream output_stream = setup.output_file.empty() ? setup.output : Stream::kInherited;
  if (pipe(input) != 0 || !PipeFor(output_stream, output) || !PipeFor(setup.error, error)) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(input[0], STDIN_FILENO);
    if (!setup.output_file.empty())
      dup2(open(setup.output_file.c_str(), O_WRONLY), STDOUT_FILENO);
    else
      Connect(output_stream, output, STDOUT_FILENO);
    Connect(setup.error, error, STDERR_FILENO);
    Exec(path, argv, setup);
  }
  // Written while the reading end is still open here, so that a program that
  // ends without reading cannot make the write fail.
  const ssize_t written = write(input[1], setup.input.data(), setup.input.size());
  static_cast<void>(written);
  close(input[0]);
  if (setup.keep_input_open)
    input_fd_ = input[1];
  else
    close(input[1]);
  if (output[1] >= 0) close(output[1]);
  if (error[1] >= 0) close(error[1]);
  output_fd_ = output[0];
  error_fd_ = error[0];
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {input_fd_, output_fd_, error_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void ProgramProcess::Type(const std::string& keys) {
  ASSERT_EQ(write(input_fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void ProgramProcess::Signal(int number) const { kill(pid_, number); }

bool ProgramProcess::ReadSome(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (left.count() <= 0 || (output_fd_ < 0 && error_fd_ < 0)) return false;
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
      // The end of a pipe, or EIO from a terminal once the program has gone.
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

bool ProgramProcess::ReadUntil(const std::string& text, Clock::duration limit) {
  return ReadUntil([&text](const std::string& out) { return out.find(text) != out.npos; }, limit);
}

int ProgramProcess::Finish(Clock::duration limit, int* signal) {
  if (signal != nullptr) *signal = 0;
  const auto until = Clock::now() + limit;
  while (ReadSome(until)) {
  }
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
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
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}
