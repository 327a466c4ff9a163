// Display servers of a test's own: an X server (Xvfb, 1920 pixels wide, 1080
// high unless asked otherwise, 24-bit, no window manager) and a Weston nested
// in it, each ended when it goes out of scope.
#pragma once

#include <sys/types.h>

#include <string>

class PrivateXServer {
 public:
  // A screen higher than Weston's 1080-row window leaves room below it: Weston
  // takes the pointer's position from its entering the window, and never
  // sees a pointer that was inside the window from the start.
  explicit PrivateXServer(int height = 1080);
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

// Weston with its X11 back end, its output a 1920x1080 window on `x_display`,
// listening on a socket in a private runtime directory (mode 0700).
class NestedWeston {
 public:
  explicit NestedWeston(const std::string& x_display);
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

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::string runtime_dir_;
  std::string socket_;
};
