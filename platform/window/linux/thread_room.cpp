// The room for threads, counted as the kernel counts it: every task of every
// process whose real user is ours.
#include "platform/window/linux/thread_room.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// The threads of the process whose /proc folder is `pid`, where its real
// user is `user`; 0 otherwise or where it has gone.
long ThreadsOfUser(const char* pid, uid_t user) {
  std::ifstream status(std::string("/proc/") + pid + "/status");
  bool ours = false;
  for (std::string field; status >> field;) {
    if (field == "Uid:") {
      uid_t real = 0;
      if (!(status >> real) || real != user) return 0;
      ours = true;
    } else if (field == "Threads:") {
      long threads = 0;
      return ours && status >> threads ? threads : 0;
    }
  }
  return 0;
}

}  // namespace

bool ThreadsCanStart(int count) {
  rlimit limit{};
  // The superuser's threads are not limited (CAP_SYS_RESOURCE).
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || geteuid() == 0)
    return true;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return true;  // nothing to count with: let the library try
  const uid_t user = getuid();
  long threads = 0;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') {
      threads += ThreadsOfUser(entry->d_name, user);
    }
  }
  closedir(proc);
  return static_cast<rlim_t>(threads + count) <= limit.rlim_cur;
}
