// The Wayland client library's and libdecor's messages, caught off standard
// error.
#include "platform/window/linux/wayland/wayland_messages.h"

#include <fcntl.h>
#include <libdecor.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/window/window_report.h"

namespace {

void LogWayland(const char* format, va_list args) {
  if (!WaylandDebug()) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  line[std::strcspn(line, "\n")] = '\0';
  std::fprintf(stderr, "wayland: %s\n", line);
}

// libdecor 0.1 takes its interface without const, and keeps and reads it as
// const.
libdecor* CallNewDecor(wl_display* display, const libdecor_interface* interface) {
  return libdecor_new(display, const_cast<libdecor_interface*>(interface));
}

}  // namespace

bool WaylandDebug() { return std::getenv("TESMIROV_WAYLAND_DEBUG") != nullptr; }

void CatchWaylandMessages() { wl_log_set_handler_client(LogWayland); }

// libdecor 0.1 writes what it misses among its plugins to standard error, with
// no way to hand its messages elsewhere: standard error goes to a pipe while
// it starts. The program's own thread waits for the window meanwhile, so
// nothing else of ours is caught with them.
// Where no descriptors are left to catch them with (a limit as low as
// `prlimit --nofile=5`), libdecor is not started at all: it would have none to
// load its plugins with either.
libdecor* NewDecor(wl_display* display, const libdecor_interface* interface) {
  std::fflush(stderr);
  int caught[2];
  if (pipe2(caught, O_CLOEXEC | O_NONBLOCK) != 0) {
    NoteFailure("no file descriptors left to start libdecor with");
    return nullptr;
  }
  const int saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(caught[1], STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(caught[0]);
    close(caught[1]);
    NoteFailure("no file descriptors left to start libdecor with");
    return nullptr;
  }
  libdecor* decor = CallNewDecor(display, interface);
  if (decor == nullptr) NoteFailure("libdecor does not start");
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(caught[1]);
  std::string text;
  char chunk[1024];
  for (ssize_t n; (n = read(caught[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(n));
  }
  close(caught[0]);
  if (!WaylandDebug()) return decor;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) {
      std::fprintf(stderr, "libdecor: %.*s\n", static_cast<int>(end), rest.data());
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return decor;
}
