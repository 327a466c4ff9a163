// Starting and ending the tests' own display servers.
#include "tests/support/display_servers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "tests/support/wait_until.h"

namespace {

void End(pid_t pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  waitpid(pid, nullptr, 0);
}

// A private runtime directory (mode 0700) for a compositor, named after it;
// "" when none could be made. Its log goes beside it.
std::string MakeRuntimeDir(const std::string& name) {
  std::string dir = "/tmp/tesmirov-" + name + "-test.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "";
  chmod(dir.c_str(), 0700);
  return dir;
}

// Removes a compositor's runtime directory, whatever it left there, and its log.
void RemoveRuntimeDir(const std::string& runtime_dir) {
  if (runtime_dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(runtime_dir, ignored);
  std::filesystem::remove(runtime_dir + ".log", ignored);
}

// Ends a compositor started in a process group of its own, and everything it
// started there, then removes its runtime directory and log.
void EndGroupAndRemove(pid_t pid, const std::string& runtime_dir) {
  if (pid > 0) {
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    kill(-pid, SIGKILL);
  }
  RemoveRuntimeDir(runtime_dir);
}

// Starts scripts/compositor.sh's recipe for `name` ("gnome", "kde", "cage" or
// "sway") nested in the X server `x_display`, in a process group of its own
// and with its output in the log beside `runtime_dir`. Returns its process, or
// -1.
pid_t StartRecipe(const std::string& name, const std::string& x_display,
                  const std::string& runtime_dir, int scale = 1) {
  std::vector<std::string> args = {TESMIROV_COMPOSITOR_RECIPE, name, runtime_dir};
  if (scale != 1) args.insert(args.end(), {"--scale", std::to_string(scale)});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string log = runtime_dir + ".log";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
    setenv("DISPLAY", x_display.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

const char* RecipeName(Desktop desktop) { return desktop == Desktop::kGnome ? "gnome" : "kde"; }

// What a compositor wrote to the log beside its runtime directory.
std::string LogBeside(const std::string& runtime_dir) {
  std::ifstream file(runtime_dir + ".log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Whether the child has not ended yet; it stays a child to end or wait for.
bool Running(pid_t pid) {
  siginfo_t info{};
  return pid > 0 &&
         waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Waits until the server `pid` is `ready`; false when it ended first or took
// longer than a loaded machine could explain.
bool AwaitReady(pid_t pid, const std::function<bool()>& ready) {
  return WaitUntil([&] { return !Running(pid) || ready(); }, std::chrono::seconds(60)) &&
         Running(pid);
}

// Weston's output in logical pixels.
constexpr int kWestonWidth = 1920, kWestonHeight = 1080;

// Weston's background and panel colours in the tests (opaque 0xAARRGGBB, as
// ScreenPixel reads them).
constexpr uint32_t kWestonBackground = 0xff123457;
constexpr uint32_t kWestonPanel = 0xff571234;

// The pixel at (x, y) of the X server's screen as 0xffRRGGBB, or 0 when it
// cannot be read.
uint32_t ScreenPixel(Display* display, int x, int y) {
  uint32_t pixel = 0;
  if (XImage* image =
          XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    pixel = 0xff000000 | static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
  }
  return pixel;
}

}  // namespace

PrivateXServer::PrivateXServer(int height, int width, int depth,
                               const std::vector<std::string>& options) {
  int ready[2];
  if (pipe(ready) != 0) return;
  // Xvfb picks a free display number and writes it to the descriptor. The
  // command line is made before the fork: the child only sets up and execs.
  std::vector<std::string> words = {
      "Xvfb",
      "-displayfd",
      std::to_string(ready[1]),
      "-screen",
      "0",
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
      "-nolisten",
      "tcp"};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp("Xvfb", argv.data());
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

StaleXDisplay::StaleXDisplay() {
  // An X server listens on an abstract socket and on a socket file: both are
  // bound here and never listened on, so a client's connection is refused on
  // either, as with a server that has gone. The number's lock file, made
  // first and naming this process, keeps every X server from taking the
  // number, and this from taking one that an X server starting at the same
  // time has locked but not yet bound (it would take the socket file over,
  // and lose it when this goes).
  for (int number = 0; number < 1000 && display_.empty(); ++number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const int lock_file = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (lock_file < 0) continue;
    char pid[16];
    const int length_of_pid = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    const bool locked = write(lock_file, pid, static_cast<size_t>(length_of_pid)) == length_of_pid;
    close(lock_file);
    const auto unlock = [&lock] { unlink(lock.c_str()); };
    if (!locked) {
      unlock();
      return;
    }
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    std::memcpy(abstract.sun_path + 1, path.data(), path.size());
    const int name = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (name < 0) {
      unlock();
      return;
    }
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(name, reinterpret_cast<const sockaddr*>(&abstract), length) != 0) {
      close(name);
      unlock();
      continue;
    }
    // A number with a socket file may still be a server's that listens on
    // that alone.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
      close(name);
      unlock();
      continue;
    }
    sockaddr_un file{};
    file.sun_family = AF_UNIX;
    std::memcpy(file.sun_path, path.data(), path.size());
    const int socket_file = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_file < 0 ||
        bind(socket_file, reinterpret_cast<const sockaddr*>(&file), sizeof file) != 0) {
      if (socket_file >= 0) close(socket_file);
      close(name);
      unlock();
      return;
    }
    name_ = name;
    file_ = socket_file;
    path_ = path;
    lock_ = lock;
    display_ = ":" + std::to_string(number);
  }
}

StaleXDisplay::~StaleXDisplay() {
  if (file_ >= 0) {
    close(file_);
    unlink(path_.c_str());
  }
  if (name_ >= 0) close(name_);
  if (!lock_.empty()) unlink(lock_.c_str());
}

NestedWeston::NestedWeston(const std::string& x_display, int scale)
    : runtime_dir_(MakeRuntimeDir("weston")) {
  if (runtime_dir_.empty()) return;
  socket_ = "tesmirov-test-" + std::to_string(getpid());
  // Colours of our own for the shell's background and panel, whatever a
  // weston.ini of the machine's says: the test sees when both are drawn.
  const std::string config = runtime_dir_ + "/weston.ini";
  std::ofstream(config) << std::hex << std::showbase
                        << "[shell]\nbackground-color=" << kWestonBackground
                        << "\npanel-color=" << kWestonPanel << "\n";
  const std::string log_path = runtime_dir_ + ".log";
  const std::string socket = "--socket=" + socket_;
  const std::string scale_option = "--scale=" + std::to_string(scale);
  const std::string config_option = "--config=" + config;
  const std::string width = "--width=" + std::to_string(kWestonWidth);
  const std::string height = "--height=" + std::to_string(kWestonHeight);
  pid_ = fork();
  if (pid_ == 0) {
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    setenv("DISPLAY", x_display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    execlp("weston", "weston", "--backend=x11-backend.so", width.c_str(), height.c_str(),
           scale_option.c_str(), "--idle-time=0", socket.c_str(), config_option.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Up once its shell's panel is on the screen, faded in over the background.
  // Until Weston has the panel it maximizes windows to the whole output, and
  // then leaves them that size when the panel comes: a window that a test
  // opens before then reaches below the screen. The screen is read only once
  // Weston has its X window and has started its shell: other X clients that
  // come and go while its X11 back end starts can make that start fail.
  running_ = AwaitReady(pid_, [&] {
    struct stat info;
    return stat((runtime_dir_ + "/" + socket_).c_str(), &info) == 0 &&
           Log().find("weston-desktop-shell") != std::string::npos;
  });
  Display* screen = running_ ? XOpenDisplay(x_display.c_str()) : nullptr;
  // Weston draws the pointer at the output's centre: read beside it.
  running_ = screen != nullptr && AwaitReady(pid_, [&] {
               return ScreenPixel(screen, kWestonWidth * scale / 2, 4) == kWestonPanel &&
                      ScreenPixel(screen, 480 * scale, 810 * scale) == kWestonBackground;
             });
  if (screen != nullptr) XCloseDisplay(screen);
}

void NestedWeston::Kill() {
  End(pid_, SIGKILL);
  pid_ = -1;
}

void NestedWeston::Stop() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void NestedWeston::Continue() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

NestedWeston::~NestedWeston() {
  // A stopped Weston takes SIGTERM only once it goes on.
  Continue();
  End(pid_, SIGTERM);
  // With what it left there: a killed Weston its socket and lock, and the
  // tests' weston.ini.
  RemoveRuntimeDir(runtime_dir_);
}

std::string NestedWeston::Log() const { return LogBeside(runtime_dir_); }

SilentCompositor::SilentCompositor() : runtime_dir_(MakeRuntimeDir("silent")) {
  if (runtime_dir_.empty()) return;
  const std::string path = runtime_dir_ + "/" + socket_;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The kernel completes a connection in the backlog without the listener's
  // accept: the client's requests go into its buffer, and no event comes.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

SilentCompositor::~SilentCompositor() {
  if (fd_ >= 0) close(fd_);
  RemoveRuntimeDir(runtime_dir_);
}

namespace {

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

// What OutputSize learns of the first output the compositor shows.
struct FirstOutput {
  wl_output* output = nullptr;
  int width = 0, height = 0;
};

// wl_output, bound at version 1: only its geometry and its modes come.
void IgnoreGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
void TakeCurrentMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                     int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  static_cast<FirstOutput*>(data)->width = width;
  static_cast<FirstOutput*>(data)->height = height;
}
// Geometry and mode; done and scale come from version 2 on, name and
// description from 4.
const wl_output_listener kFirstOutputListener = {IgnoreGeometry, TakeCurrentMode, nullptr,
                                                 nullptr,        nullptr,         nullptr};

// wl_registry: the first output only.
void BindFirstOutput(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t) {
  auto* first = static_cast<FirstOutput*>(data);
  if (first->output != nullptr || std::strcmp(interface, wl_output_interface.name) != 0) return;
  first->output =
      static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  wl_output_add_listener(first->output, &kFirstOutputListener, first);
}
void IgnoreRemoval(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kFirstOutputRegistryListener = {
    .global = BindFirstOutput,
    .global_remove = IgnoreRemoval,
};

}  // namespace

std::pair<int, int> OutputSize(const std::string& runtime_dir, const std::string& socket) {
  wl_display* display = wl_display_connect((runtime_dir + "/" + socket).c_str());
  if (display == nullptr) return {0, 0};
  FirstOutput found;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kFirstOutputRegistryListener, &found);
  // The globals, then what the output says of itself.
  const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
  if (found.output != nullptr) wl_output_destroy(found.output);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return {0, 0};
  return {found.width, found.height};
}

NestedWlroots::NestedWlroots(const std::string& x_display, const std::string& compositor)
    : runtime_dir_(MakeRuntimeDir(compositor)) {
  if (runtime_dir_.empty()) return;
  pid_ = StartRecipe(compositor, x_display, runtime_dir_);
  // Up once a client is shown its output.
  running_ = pid_ > 0 && AwaitReady(pid_, [&] {
               socket_ = SocketIn(runtime_dir_);
               return !socket_.empty() && OutputSize(runtime_dir_, socket_).first > 0;
             });
}

NestedWlroots::~NestedWlroots() { EndGroupAndRemove(pid_, runtime_dir_); }

std::string NestedWlroots::Log() const { return LogBeside(runtime_dir_); }

std::string NestedWlroots::Run(const std::string& command) const {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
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

NestedDesktop::NestedDesktop(const std::string& x_display, Desktop desktop, int scale)
    : runtime_dir_(MakeRuntimeDir(RecipeName(desktop))) {
  if (runtime_dir_.empty()) return;
  pid_ = StartRecipe(RecipeName(desktop), x_display, runtime_dir_, scale);
  if (pid_ <= 0) return;
  // The recipe's session client writes down the environment it was given.
  const std::string reported = runtime_dir_ + "/session-environment";
  // Up once the client has reported and a client is shown the output.
  running_ = AwaitReady(pid_, [&] {
    std::ifstream file(reported);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) session_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return OutputSize(runtime_dir_, Session("WAYLAND_DISPLAY")).first > 0;
  });
  running_ = running_ && !Session("DISPLAY").empty();
}

NestedDesktop::~NestedDesktop() { EndGroupAndRemove(pid_, runtime_dir_); }

std::string NestedDesktop::Session(const std::string& name) const {
  const auto found = session_.find(name);
  return found != session_.end() ? found->second : "";
}

std::string NestedDesktop::Log() const { return LogBeside(runtime_dir_); }

int ConnectedSocket(const std::string& runtime_dir, const std::string& socket) {
  const std::string path = runtime_dir + "/" + socket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
