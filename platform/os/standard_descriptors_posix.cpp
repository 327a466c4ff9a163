#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/standard_descriptors.h"

namespace {

bool g_closed[3] = {false, false, false};

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and every lower one is open by now.
    const int null = open("/dev/null", O_RDWR);
    if (null != fd) {
      if (null >= 0) close(null);
      continue;
    }
    g_closed[fd] = true;
  }
}

bool StandardDescriptorWasClosed(int fd) { return fd >= 0 && fd < 3 && g_closed[fd]; }
