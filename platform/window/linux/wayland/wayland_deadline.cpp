// The Wayland connection's deadline: a thread that waits for it, and shuts the
// socket down where it passes.
#include "platform/window/linux/wayland/wayland_deadline.h"

#include <sys/socket.h>

void ConnectionDeadline::Arm(int fd) {
  Disarm();
  expired_ = false;
  armed_ = true;
  const auto deadline = std::chrono::steady_clock::now() + kWaylandAnswerTimeout;
  waiting_ = std::thread([this, fd, deadline] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (disarmed_.wait_until(lock, deadline, [this] { return !armed_; })) return;
    // A shut-down socket reads as closed by the compositor: the call blocked
    // on it returns with the connection's error set.
    shutdown(fd, SHUT_RDWR);
    expired_ = true;
  });
}

void ConnectionDeadline::Disarm() {
  if (!waiting_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }
  disarmed_.notify_one();
  waiting_.join();
}
