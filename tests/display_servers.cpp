// Starting and ending the tests' own display servers.
#include "tests/display_servers.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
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

PrivateXServer::PrivateXServer(int height, int width) {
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
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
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

NestedWeston::NestedWeston(const std::string& x_display, int scale) {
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
    const std::string scale_option = "--scale=" + std::to_string(scale);
    execlp("weston", "weston", "--backend=x11-backend.so", "--width=1920", "--height=1080",
           scale_option.c_str(), "--idle-time=0", socket.c_str(), static_cast<char*>(nullptr));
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

namespace {

// Where the tests run as root, the unprivileged user the compositors run as.
bool Unprivileged(uid_t& uid, gid_t& gid) {
  if (getuid() != 0) return false;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return false;
  uid = nobody->pw_uid;
  gid = nobody->pw_gid;
  return true;
}

// In a child: becomes the compositor's user, with its environment.
void BecomeCompositorUser(const std::string& x_display, const std::string& runtime_dir) {
  uid_t uid;
  gid_t gid;
  if (Unprivileged(uid, gid) &&
      (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
    _exit(126);
  clearenv();
  setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
  setenv("HOME", runtime_dir.c_str(), 1);
  setenv("DISPLAY", x_display.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  setenv("WLR_BACKENDS", "x11", 1);
  setenv("WLR_X11_OUTPUTS", "1", 1);
  // No GPU here: wlroots draws with pixman into the X server's shared memory.
  setenv("WLR_RENDERER", "pixman", 1);
}

// The compositor's socket in `dir` ("wayland-N"), or "".
std::string SocketIn(const std::string& dir) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) found = name;
    }
    closedir(d);
  }
  return found;
}

}  // namespace

NestedWlroots::NestedWlroots(const std::string& x_display, const std::string& compositor,
                             const std::string& sway_config)
    : x_display_(x_display) {
  char dir[] = "/tmp/tesmirov-wlroots-test.XXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  runtime_dir_ = dir;
  chmod(dir, 0700);
  uid_t uid;
  gid_t gid;
  if (Unprivileged(uid, gid) && chown(dir, uid, gid) != 0) return;
  const std::string config = runtime_dir_ + "/sway.config";
  if (compositor == "sway") {
    std::ofstream(config) << sway_config;
    if (Unprivileged(uid, gid) && chown(config.c_str(), uid, gid) != 0) return;
  }
  const std::string log = runtime_dir_ + ".log";
  pid_ = fork();
  if (pid_ == 0) {
    // A group of its own, so that its children (cage's client, Xwayland) end
    // with it.
    setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    BecomeCompositorUser(x_display, runtime_dir_);
    if (compositor == "cage")
      execlp("cage", "cage", "--", "sleep", "infinity", static_cast<char*>(nullptr));
    else
      execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  running_ = WaitUntil([&] { return !(socket_ = SocketIn(runtime_dir_)).empty(); });
  // Its first frame.
  if (running_) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

NestedWlroots::~NestedWlroots() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    kill(-pid_, SIGKILL);
  }
  if (!runtime_dir_.empty()) {
    const std::string remove = "rm -rf '" + runtime_dir_ + "' '" + runtime_dir_ + ".log'";
    const int status = std::system(remove.c_str());
    static_cast<void>(status);
  }
}

std::string NestedWlroots::Log() const {
  std::ifstream file(runtime_dir_ + ".log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string NestedWlroots::Run(const std::string& command) const {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    BecomeCompositorUser(x_display_, runtime_dir_);
    // sway's IPC socket, named after its process.
    if (DIR* d = opendir(runtime_dir_.c_str())) {
      while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.rfind("sway-ipc.", 0) == 0)
          setenv("SWAYSOCK", (runtime_dir_ + "/" + name).c_str(), 1);
      }
      closedir(d);
    }
    setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(out[0], buffer.data(), buffer.size())) > 0) text.append(buffer.data(), n);
  close(out[0]);
  waitpid(child, nullptr, 0);
  return text;
}
