// Display servers of a test's own: an X server (Xvfb, 1920x1080 and 24-bit
// unless asked otherwise, no window manager) and Wayland compositors nested in it
// (Weston; cage and sway through wlroots' X11 back end; mutter and KWin as
// their desktops run them), each ended when it goes out of scope. Cage, sway,
// mutter and KWin start from the recipes the scripts use too
// (scripts/compositor.sh).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class PrivateXServer {
 public:
  // A screen higher than Weston's 1080-row window leaves room below it: Weston
  // takes the pointer's position from its entering the window, and never
  // sees a pointer that was inside the window from the start.
  // `depth`: that of the screen's default visual (8: PseudoColor; 16, 24,
  // 30: TrueColor). `options`: more of Xvfb's, such as -terminate (the server
  // ends when its last client leaves, as one started for one program does,
  // where otherwise it resets) or -cc 5 (a DirectColor default visual).
  explicit PrivateXServer(int height = 1080, int width = 1920, int depth = 24,
                          const std::vector<std::string>& options = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", or "" when the server did not start.
  const std::string& display() const { return display_; }
  // Ends the server at once, as a crash does; its socket file stays behind
  // until the object goes.
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// An X display whose server has gone: its socket file is there, but nothing
// answers, and no X server takes its number until the object goes (its lock
// file names this process, which is there). (A killed
// server's number is free at once: the next X server started would answer
// there.)
class StaleXDisplay {
 public:
  StaleXDisplay();
  ~StaleXDisplay();
  StaleXDisplay(const StaleXDisplay&) = delete;
  StaleXDisplay& operator=(const StaleXDisplay&) = delete;

  // ":N", or "" when none could be made.
  const std::string& display() const { return display_; }

 private:
  int name_ = -1;  // the abstract socket
  int file_ = -1;  // the socket file
  std::string path_;
  std::string lock_;  // the number's lock file
  std::string display_;
};

// Weston with its X11 back end, its output 1920x1080 logical pixels at
// `scale` device pixels each, a window on `x_display`, listening on a socket
// in a private runtime directory (mode 0700).
class NestedWeston {
 public:
  explicit NestedWeston(const std::string& x_display, int scale = 1);
  ~NestedWeston();
  NestedWeston(const NestedWeston&) = delete;
  NestedWeston& operator=(const NestedWeston&) = delete;

  // Whether it started and its shell is up.
  bool running() const { return running_; }
  const std::string& runtime_dir() const { return runtime_dir_; }
  const std::string& socket() const { return socket_; }
  // What Weston wrote, for failure messages.
  std::string Log() const;
  // Ends Weston at once, as a crash does.
  void Kill();
  // Stops Weston (SIGSTOP), as a compositor that hangs: its socket takes
  // connections, and nothing answers; then lets it go on (SIGCONT).
  void Stop();
  void Continue();

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::string runtime_dir_;
  std::string socket_;
};

// A socket that listens in a private runtime directory (mode 0700) and never
// speaks: connections to it are made, and nothing ever answers them. What a
// client sees of a compositor that accepted the connection and hangs, or of a
// socket that is not a compositor's at all.
class SilentCompositor {
 public:
  SilentCompositor();
  ~SilentCompositor();
  SilentCompositor(const SilentCompositor&) = delete;
  SilentCompositor& operator=(const SilentCompositor&) = delete;

  // Whether it listens.
  bool listening() const { return fd_ >= 0; }
  const std::string& runtime_dir() const { return runtime_dir_; }
  const std::string& socket() const { return socket_; }

 private:
  int fd_ = -1;
  std::string runtime_dir_;
  std::string socket_ = "wayland-silent";
};

// A wlroots compositor (`cage` or `sway`) with its X11 back end, its output a
// window on `x_display` at (0, 0), listening in a private runtime directory.
// Both refuse to run as root: where the test runs as root, the compositor runs
// as the unprivileged user nobody, who owns the runtime directory; the test
// still connects, as root may. Cage shows a client that never draws (its own
// child must be there); sway runs without Xwayland, its output 1920x1080.
class NestedWlroots {
 public:
  NestedWlroots(const std::string& x_display, const std::string& compositor);
  ~NestedWlroots();
  NestedWlroots(const NestedWlroots&) = delete;
  NestedWlroots& operator=(const NestedWlroots&) = delete;

  bool running() const { return running_; }
  const std::string& runtime_dir() const { return runtime_dir_; }
  const std::string& socket() const { return socket_; }
  std::string Log() const;
  // Runs `command` (a shell command line) with the compositor's runtime
  // directory and socket (for sway: swaymsg finds sway's socket); returns its
  // output.
  std::string Run(const std::string& command) const;

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::string runtime_dir_;
  std::string socket_;
};

// A desktop's own compositor as its Wayland session runs it, nested in an X
// server: GNOME's mutter (`--nested`, an output of 1920x1080) or KDE's KWin
// (windowed, an output of 1920x1080 logical pixels at `scale` device pixels
// each), each with its session bus and its own Xwayland, in a private runtime
// directory. The session's clients get DISPLAY (their Xwayland; mutter's also
// XAUTHORITY) and WAYLAND_DISPLAY from the compositor: a client that it starts
// reports what it got, and session() holds that.
enum class Desktop { kGnome, kKde };
class NestedDesktop {
 public:
  NestedDesktop(const std::string& x_display, Desktop desktop, int scale = 1);
  ~NestedDesktop();
  NestedDesktop(const NestedDesktop&) = delete;
  NestedDesktop& operator=(const NestedDesktop&) = delete;

  // Whether it started, its session client reported and its output is shown.
  bool running() const { return running_; }
  // The session's DISPLAY, XAUTHORITY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR
  // ("" where the compositor gave none).
  std::string Session(const std::string& name) const;
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::string runtime_dir_;
  std::map<std::string, std::string> session_;
};

// The current mode of the first output that the compositor listening on
// `socket` in `runtime_dir` shows its clients, in device pixels; {0, 0} when
// it cannot be reached or shows none.
std::pair<int, int> OutputSize(const std::string& runtime_dir, const std::string& socket);

// A socket connected to the compositor listening on `socket` in
// `runtime_dir`, as the parent of a client passes one in WAYLAND_SOCKET; -1
// where it cannot be connected. The caller closes it.
int ConnectedSocket(const std::string& runtime_dir, const std::string& socket);
