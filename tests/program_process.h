// The real program started with pipes for its standard descriptors and an
// environment of the test's choosing, its output collected as it comes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProgramSetup {
  // Environment changes: name and value, or name and nullptr to unset it.
  std::vector<std::pair<std::string, const char*>> environment;
  // What standard input holds; it ends after that.
  std::string input;
  // Standard output: a pipe the test reads, or else this file ("" = closed).
  bool pipe_output = true;
  std::string output_file;
  // Standard error: a pipe the test reads, or closed.
  bool pipe_error = true;
  // A command that starts the binary, its path the last argument (an
  // emulator, e.g. qemu-aarch64 -L SYSROOT); empty: the binary itself.
  std::vector<std::string> launcher;
};

class ProgramProcess {
 public:
  ProgramProcess(const std::string& binary, const ProgramSetup& setup);
  ~ProgramProcess();  // kills the program if it is still running
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }

  // Collects output until `done` holds for standard output or `limit` has
  // passed; returns whether it holds.
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::steady_clock::duration limit);
  // Waits for the end, collecting all output. Returns the exit status, or -1
  // when the program did not end within `limit` or was killed by a signal
  // (`signal` then tells which, 0 otherwise).
  int Finish(std::chrono::steady_clock::duration limit, int* signal = nullptr);

 private:
  bool ReadSome(std::chrono::steady_clock::time_point until);

  pid_t pid_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  bool exited_ = false;
  std::string output_;
  std::string error_;
};

// The number of timing report lines in `output`.
int ReportLines(const std::string& output);

// What a shell command writes on standard output.
std::string CommandOutput(const std::string& command);
