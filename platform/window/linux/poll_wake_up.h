// The wake-up of a window thread that sleeps in poll() on its display's
// connection, X11's or Wayland's: an eventfd. Internal to the window's files.
#pragma once

class PollWakeUp {
 public:
  PollWakeUp() = default;
  // Closes the eventfd: it must no longer be the waker (SetWaker) by then.
  ~PollWakeUp();
  PollWakeUp(const PollWakeUp&) = delete;
  PollWakeUp& operator=(const PollWakeUp&) = delete;

  // Makes the eventfd and makes it the window thread's waker (SetWaker).
  // False, with the reason noted (NoteFailure), where there is none.
  bool Start();
  // Once started: no wake-up reaches it any more (SetWaker(nullptr)).
  void Stop();

  // Sleeps at most `timeout_ms` (no limit when negative) until `connection`
  // has something to read or the thread is woken, and takes the wake-ups.
  // Returns whether the connection has something to read (or has failed).
  bool Sleep(int connection, int timeout_ms) const;

 private:
  int fd_ = -1;
  bool waking_ = false;
};
