// The window thread's eventfd wake-up on Linux.
#include "platform/window/linux/poll_wake_up.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/window/window_report.h"
#include "platform/window/window_wake.h"

PollWakeUp::~PollWakeUp() {
  Stop();
  if (fd_ >= 0) close(fd_);
}

bool PollWakeUp::Start() {
  fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0) {
    NoteFailure("no eventfd to wake the window thread with");
    return false;
  }
  const int fd = fd_;
  SetWaker([fd] {
    const uint64_t one = 1;
    // A full counter fails the write but is readable all the same.
    const ssize_t written = write(fd, &one, sizeof one);
    static_cast<void>(written);
  });
  waking_ = true;
  return true;
}

void PollWakeUp::Stop() {
  if (!waking_) return;
  SetWaker(nullptr);
  waking_ = false;
}

bool PollWakeUp::Sleep(int connection, int timeout_ms) const {
  pollfd fds[2] = {{connection, POLLIN, 0}, {fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return false;
  if ((fds[1].revents & POLLIN) != 0) {
    uint64_t count;
    // Nonblocking: a wake-up taken already leaves nothing to wait for.
    const ssize_t got = read(fd_, &count, sizeof count);
    static_cast<void>(got);
  }
  return fds[0].revents != 0;
}
