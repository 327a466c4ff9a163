// A time limit on the blocking calls of a display connection. libwayland's,
// libdecor's, Xlib's and SDL's round trips wait for the display without one,
// and a display that accepted the connection but never answers (stopped,
// frozen, or not a display at all) would hold the window thread, and so the
// program, for ever. Internal to the window's files; used on the window
// thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// How long the display gets to answer: from the connection until the window
// is shown, and again from CloseGraph until the window is gone. GTK, Qt and
// SDL wait without a limit in the same round trips.
inline constexpr std::chrono::milliseconds kDisplayAnswerTimeout{5000};

// The sockets the process holds, by inode: those a deadline leaves alone.
std::vector<ino_t> OpenSockets();

// Once armed, shuts the connection's socket down at its deadline unless
// disarmed first: every blocking call on it then fails, as on a display
// that has gone. A thread of its own waits for the deadline.
class ConnectionDeadline {
 public:
  ConnectionDeadline() = default;
  ~ConnectionDeadline() { Disarm(); }
  ConnectionDeadline(const ConnectionDeadline&) = delete;
  ConnectionDeadline& operator=(const ConnectionDeadline&) = delete;

  // Shuts the socket `fd` down kDisplayAnswerTimeout from now unless Disarm
  // comes first, where `fd` is still the same socket then. False, and nothing
  // armed, when no thread can be started to wait.
  [[nodiscard]] bool Arm(int fd);
  // The same for every socket of the process but those in `known`: for a
  // connection that a library makes inside a call that may then wait, its
  // descriptor unknown until the call returns.
  [[nodiscard]] bool ArmForNewSockets(std::vector<ino_t> known);
  // Returns once no shutdown can come any more.
  void Disarm();
  // Whether the last deadline armed has passed, and the sockets were (or are
  // being) shut down; from any thread.
  bool Expired() const { return expired_.load(std::memory_order_acquire); }

 private:
  bool Start(int fd, std::vector<ino_t> known);

  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool armed_ = false;
  std::atomic<bool> expired_{false};  // set by the waiting thread before it shuts down
  std::thread waiting_;
};
