// Starting and ending the tests' own display servers.
#include "tests/display_servers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/wait_until.h"

namespace {

void End(pid_t pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateXServer::PrivateXServer(int height) {
  int ready[2];
  if (pipe(ready) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Xvfb picks a free display number and writes it to the descriptor.
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = "1920x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c;
  while (poll(&wait, 1, 10'000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  Kill();
  // What a killed server leaves behind.
  if (!display_.empty()) {
    unlink(("/tmp/.X" + display_.substr(1) + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + display_.substr(1)).c_str());
  }
}

void PrivateXServer::Kill() {
  End(pid_, SIGKILL);
  pid_ = -1;
}

NestedWeston::NestedWeston(const std::string& x_display) {
  char dir[] = "/tmp/tesmirov-weston-test.XXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  runtime_dir_ = dir;
  chmod(dir, 0700);
  socket_ = "tesmirov-test-" + std::to_string(getpid());
  pid_ = fork();
  if (pid_ == 0) {
    const int log = open((runtime_dir_ + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    setenv("DISPLAY", x_display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    const std::string socket = "--socket=" + socket_;
    execlp("weston", "weston", "--backend=x11-backend.so", "--width=1920", "--height=1080",
           "--idle-time=0", socket.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Up once its socket is there and it has started its shell, which draws the
  // background and the panel.
  running_ = WaitUntil([&] {
    struct stat info;
    return stat((runtime_dir_ + "/" + socket_).c_str(), &info) == 0 &&
           Log().find("weston-desktop-shell") != std::string::npos;
  });
  // The shell's first frame.
  if (running_) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void NestedWeston::Kill() {
  End(pid_, SIGKILL);
  pid_ = -1;
}

NestedWeston::~NestedWeston() {
  End(pid_, SIGTERM);
  if (!runtime_dir_.empty()) {
    // A killed Weston leaves its socket and lock behind.
    for (const char* suffix : {"", ".lock"})
      unlink((runtime_dir_ + "/" + socket_ + suffix).c_str());
    unlink((runtime_dir_ + ".log").c_str());
    rmdir(runtime_dir_.c_str());
  }
}

std::string NestedWeston::Log() const {
  std::ifstream file(runtime_dir_ + ".log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
