// The real program (or a build of it for another system, under the command
// that runs it there) started under a test's control: its standard descriptors
// on pipes, files or a pseudo-terminal, an environment of the test's choosing,
// its output collected as it comes, and its end and exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Where one of the program's standard output descriptors leads.
enum class Stream {
  kPipe,       // a pipe the test reads
  kClosed,     // nowhere: the descriptor is closed
  kInherited,  // the test's own
  kUnread,     // a pipe whose reading end the test has already closed
};

struct ProgramSetup {
  // The command line after the program's name.
  std::vector<std::string> arguments;
  // Environment changes: name and value, or name and nullptr to unset it.
  std::vector<std::pair<std::string, const char*>> environment;
  // What standard input holds at the start. It ends after that unless
  // `keep_input_open`: then Type() adds to it while the program runs.
  std::string input;
  bool keep_input_open = false;
  // A pseudo-terminal of 80x24 for all three standard descriptors, in place of
  // the settings below. Its output is passed on unchanged, so that the test
  // sees exactly the bytes the program writes (and the echo). Input stays open.
  bool terminal = false;
  // Standard output: this file when one is named, else `output`.
  std::string output_file;
  Stream output = Stream::kPipe;
  Stream error = Stream::kPipe;
  // The program starts with SIGPIPE ignored, as under a shell that ignores it.
  bool ignore_sigpipe = false;
  // Descriptors of the test's that the program gets: each `fd` open in the
  // program as `number` (3 or more), as a parent passes a connected socket.
  struct Passed {
    int fd;
    int number;
  };
  std::vector<Passed> passed;
  // A command that starts the binary, its path the last argument (an
  // emulator, e.g. qemu-aarch64 -L SYSROOT, or wine), looked up on PATH;
  // empty: the binary itself.
  std::vector<std::string> launcher;
};

class ProgramProcess {
 public:
  ProgramProcess(const std::string& binary, const ProgramSetup& setup);
  ~ProgramProcess();  // kills the program if it is still running
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  // What came on standard output (in a terminal: everything the program
  // wrote), and on standard error when it is a pipe.
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }

  // Adds `keys` to the program's input, as a user types them; a failed write
  // is a test failure.
  void Type(const std::string& keys);
  // Sends the program the signal `number`.
  void Signal(int number) const;

  // Collects output until `done` holds for standard output or `limit` has
  // passed; returns whether it holds.
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::steady_clock::duration limit);
  // The same until standard output holds `text`.
  bool ReadUntil(const std::string& text, std::chrono::steady_clock::duration limit);
  // Waits for the end, collecting all output. Returns the exit status, or -1
  // when the program did not end within `limit` or was killed by a signal
  // (`signal` then tells which, 0 otherwise).
  int Finish(std::chrono::steady_clock::duration limit, int* signal = nullptr);

 private:
  bool ReadSome(std::chrono::steady_clock::time_point until);

  pid_t pid_ = -1;
  int input_fd_ = -1;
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
