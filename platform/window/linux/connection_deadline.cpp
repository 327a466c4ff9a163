// The display connection's deadline: a thread that waits for it, and shuts the
// socket down where it passes.
#include "platform/window/linux/connection_deadline.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

// The inode of the socket `fd`, or 0 where `fd` is no socket.
ino_t SocketInode(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) ? info.st_ino : 0;
}

// Calls `use` with each descriptor of the process that is a socket, and its
// inode.
template <typename Use>
void ForEachSocket(Use use) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    if (const ino_t inode = SocketInode(static_cast<int>(fd)); inode != 0) {
      use(static_cast<int>(fd), inode);
    }
  }
  closedir(fds);
}

}  // namespace

std::vector<ino_t> OpenSockets() {
  std::vector<ino_t> inodes;
  ForEachSocket([&inodes](int, ino_t inode) { inodes.push_back(inode); });
  return inodes;
}

bool ConnectionDeadline::Arm(int fd) { return Start(fd, {}); }

bool ConnectionDeadline::ArmForNewSockets(std::vector<ino_t> known) {
  return Start(-1, std::move(known));
}

bool ConnectionDeadline::Start(int fd, std::vector<ino_t> known) {
  Disarm();
  expired_.store(false, std::memory_order_relaxed);
  armed_ = true;
  const ino_t inode = fd >= 0 ? SocketInode(fd) : 0;
  const auto deadline = std::chrono::steady_clock::now() + kDisplayAnswerTimeout;
  try {
    waiting_ = std::thread([this, fd, inode, known = std::move(known), deadline] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (disarmed_.wait_until(lock, deadline, [this] { return !armed_; })) return;
      expired_.store(true, std::memory_order_release);
      // A shut-down socket reads as closed by the display: the call blocked
      // on it returns with the connection's error set.
      if (fd >= 0) {
        if (SocketInode(fd) == inode) shutdown(fd, SHUT_RDWR);
        return;
      }
      ForEachSocket([&known](int socket, ino_t socket_inode) {
        if (std::find(known.begin(), known.end(), socket_inode) == known.end()) {
          shutdown(socket, SHUT_RDWR);
        }
      });
    });
  } catch (const std::system_error&) {
    armed_ = false;
    return false;
  }
  return true;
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
