// A time limit on the blocking calls of a Wayland connection. libwayland's
// and libdecor's round trips wait for the compositor without one, and a
// compositor that accepted the connection but never answers (stopped, or not
// a compositor at all) would hold the window thread, and so the program, for
// ever. Internal to the Wayland window's files; used on the window thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// How long the compositor gets to answer: from the connection until the window
// is configured, and again from CloseGraph until the window is gone. GTK, Qt
// and SDL 3 wait without a limit in the same round trips.
inline constexpr std::chrono::milliseconds kWaylandAnswerTimeout{5000};

// Once armed, shuts the connection's socket down at its deadline unless
// disarmed first: every blocking call on it then fails, as on a compositor
// that has gone. A thread of its own waits for the deadline.
class ConnectionDeadline {
 public:
  ConnectionDeadline() = default;
  ~ConnectionDeadline() { Disarm(); }
  ConnectionDeadline(const ConnectionDeadline&) = delete;
  ConnectionDeadline& operator=(const ConnectionDeadline&) = delete;

  // Shuts the socket `fd` down kWaylandAnswerTimeout from now unless Disarm
  // comes first. The socket must stay open until then.
  void Arm(int fd);
  // Returns once no shutdown can come any more.
  void Disarm();
  // Once disarmed: whether the last deadline armed passed, and the socket was
  // shut down.
  bool Expired() const { return expired_; }

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool armed_ = false;
  bool expired_ = false;  // written by the waiting thread before it ends
  std::thread waiting_;
};
