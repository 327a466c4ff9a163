// The handlers for a failed X request and for a lost X connection.
#include "platform/window/linux/sdl/x_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <future>
#include <mutex>

#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

namespace {

// Xlib's handlers before ours (whichever each replaced, the default one or a
// handler of the process's own), put back once SDL is shut.
XErrorHandler g_previous_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;
bool g_handler_set = false;
bool g_io_handler_set = false;

// Failed requests so far. The handler is the process's: it also runs for the
// requests of any other X connection in it (the tests' own).
std::atomic<unsigned long> g_failed_requests{0};

// The window's stage, for the handler of a lost connection; only the window
// thread sets and reads them.
enum class Stage { kOpening, kShown, kClosing, kFailed };
Stage g_stage = Stage::kOpening;
SurfaceOpened* g_opened = nullptr;
const ConnectionDeadline* g_deadline = nullptr;

// While a connection of our own asks whether the server answers.
bool g_probing = false;

// The shown window's connection, and the program's thread's deadline on its
// closing.
std::mutex g_closing_mutex;
int g_shown_fd = -1;
ConnectionDeadline g_closing_deadline;

bool DeadlinePassed() {
  return (g_deadline != nullptr && g_deadline->Expired()) || g_closing_deadline.Expired();
}

// Whether the X server at `name` answers a connection of its own (its set-up
// reply) within the deadline.
bool XDisplayAnswers(const std::string& name) {
  ConnectionDeadline deadline;
  if (!deadline.ArmForNewSockets(OpenSockets())) return false;
  g_probing = true;
  Display* probe = XOpenDisplay(name.c_str());
  if (probe != nullptr) XCloseDisplay(probe);
  g_probing = false;
  return probe != nullptr;
}

// Xlib's default ends the process with exit(), running static destructors on
// the window thread while the program's thread is still drawing; and Xlib
// ends it where a handler returns.
int LostXDisplay(Display* display) {
  // The server answered the probe's set-up, then lost its connection too:
  // it is there, as for a probe that ends well.
  if (g_probing) AbandonWindowThread();
  const std::string name = display != nullptr ? DisplayString(display) : "";
  switch (g_stage) {
    case Stage::kOpening:
      if (!DeadlinePassed()) break;
      g_stage = Stage::kFailed;
      NoteFailure(XDisplayDidNotAnswer(name));
      ReportFailure(kCreationFailed, nullptr);
      try {
        g_opened->set_value(nullptr);
      } catch (const std::future_error&) {
        // Handed over already, in the moment before the stage changed.
      }
      AbandonWindowThread();
    case Stage::kClosing:
    case Stage::kShown:
      if (DeadlinePassed() || XDisplayAnswers(name)) AbandonWindowThread();
      break;
    case Stage::kFailed:
      AbandonWindowThread();
  }
  ReportLostDisplay("X", name.c_str());
}

// Xlib's default for a failed request also ends the process with exit(). Such
// a request names a window that has already gone (the user closed it, or
// another client destroyed it, while a request was on its way to it), or asks
// for what the server refuses (shared memory of a server on another machine),
// which the caller sees in the count.
int IgnoreXError(Display* /*display*/, XErrorEvent* error) {
  g_failed_requests.fetch_add(1, std::memory_order_relaxed);
  SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "X error %d on request %d ignored", error->error_code,
               error->request_code);
  return 0;
}

}  // namespace

// Before SDL_Init, so that SDL's own handler, which passes errors on to the
// one it found, passes them on to ours.
void IgnoreXErrors() {
  g_previous_handler = XSetErrorHandler(IgnoreXError);
  g_handler_set = true;
}

// Before SDL_Init too, whose own round trips can find the connection lost.
void EndOnLostXDisplay() {
  g_previous_io_handler = XSetIOErrorHandler(LostXDisplay);
  g_io_handler_set = true;
}

void XWindowOpening(SurfaceOpened& opened, const ConnectionDeadline& deadline) {
  g_stage = Stage::kOpening;
  g_opened = &opened;
  g_deadline = &deadline;
}

void XWindowShown() {
  g_stage = Stage::kShown;
  g_opened = nullptr;
  g_deadline = nullptr;
}

void XWindowClosing(const ConnectionDeadline& deadline) {
  if (g_stage == Stage::kFailed) return;
  g_stage = Stage::kClosing;
  g_deadline = &deadline;
}

void XWindowFailed() {
  g_stage = Stage::kFailed;
  g_opened = nullptr;
}

void PublishXConnection(int fd) {
  const std::lock_guard<std::mutex> lock(g_closing_mutex);
  g_shown_fd = fd;
}

void WithdrawXConnection() {
  const std::lock_guard<std::mutex> lock(g_closing_mutex);
  g_shown_fd = -1;
  g_closing_deadline.Disarm();
}

void BoundXWindowClosing() {
  const std::lock_guard<std::mutex> lock(g_closing_mutex);
  // Without a thread to wait with, the closing waits as long as the server.
  if (g_shown_fd >= 0) static_cast<void>(g_closing_deadline.Arm(g_shown_fd));
}

std::string XDisplayDidNotAnswer(const std::string& name) {
  return "the X display " + name + " did not answer within " +
         std::to_string(kDisplayAnswerTimeout.count() / 1000) + " seconds";
}

unsigned long FailedXRequests() { return g_failed_requests.load(std::memory_order_relaxed); }

void RestoreXHandlers() {
  if (g_io_handler_set) XSetIOErrorHandler(g_previous_io_handler);
  if (g_handler_set) XSetErrorHandler(g_previous_handler);
  g_io_handler_set = g_handler_set = false;
  g_stage = Stage::kOpening;
  g_opened = nullptr;
  g_deadline = nullptr;
}
