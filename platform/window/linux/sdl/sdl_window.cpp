// The window through SDL. On X11 the window is SDL's and its pixels ours (an
// image in the visual's own format, x_image_store.h), and the thread sleeps on
// SDL's X connection and a wake-up of its own; on SDL's other drivers the
// window's own surface (SDL_GetWindowSurface) is the backing store, and the
// thread sleeps in SDL's wait. Either way only the changed columns are sent
// to the display. Everything SDL happens on the window thread: SDL_Init, the
// window, its events, every repaint and SDL_Quit.
#include <SDL.h>
#include <SDL_syswm.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graph/palette.h"
#include "platform/window/linux/back_ends.h"
#include "platform/window/linux/display_choice.h"
#include "platform/window/linux/poll_wake_up.h"
#include "platform/window/linux/sdl/x_errors.h"
#include "platform/window/linux/sdl/x_image_store.h"
#include "platform/window/linux/window_placement.h"
#include "platform/window/linux/window_serve.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"
#include "platform/window/window_wake.h"

namespace {

// How often the window's state is looked at while the window manager places
// it.
constexpr int kPlaceCheckMs = 20;

// SDL falls back to a driver that shows nothing (offscreen, dummy) when there is
// no display.
bool IsVirtualDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

// Whether SDL's current driver shows windows: a virtual one counts only when
// it was asked for by name.
bool DriverShowsWindows() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (current == nullptr) return false;
  if (!IsVirtualDriver(current)) return true;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested != nullptr && strcasecmp(requested, current) == 0;
}

// `what` failed, and what SDL says of it where it says something.
std::string WithSdlError(const std::string& what) {
  const char* error = SDL_GetError();
  return error != nullptr && error[0] != '\0' ? what + ": " + error : what;
}

// The X window that SDL made, on SDL's connection; none on other drivers.
struct XWindowOfSdl {
  Display* display = nullptr;
  Window window = 0;
};

XWindowOfSdl XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

// The window another X client destroyed (XDestroyWindow, `xdotool
// windowclose`) is gone as one the user closed: SDL itself takes no notice of
// it, and is told of it only as one of the X events it passes on.
bool DestroyedFromOutside(const SDL_Event& event, Window x_window) {
  if (event.type != SDL_SYSWMEVENT || x_window == 0 || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  return x_event.type == DestroyNotify && x_event.xdestroywindow.window == x_window;
}

void Take(const SDL_Event& event, Window x_window, Requests& requests) {
  if (event.type == SDL_QUIT || DestroyedFromOutside(event, x_window)) requests.closed = true;
  if (event.type != SDL_WINDOWEVENT) return;  // keys, mouse: no effect
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      requests.closed = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      requests.resized = requests.repaint = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      requests.repaint = true;
      break;
    default:
      break;
  }
}

// On SDL's virtual drivers: SDL's own wait, woken by an event of ours.
void WaitForSdlEvents(int timeout_ms, Requests& requests) {
  SDL_Event event;
  int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
  for (; got != 0; got = SDL_PollEvent(&event)) Take(event, 0, requests);
}

// On X11: takes the events SDL has, and with none, sleeps on SDL's X
// connection and `wake`. SDL's own wait is woken by a message sent to the
// window, which never comes once another client has destroyed it. Taking
// SDL's events also reads what Xlib holds, so nothing waits unseen while the
// thread sleeps.
void WaitOnX(const XWindowOfSdl& x, const PollWakeUp& wake, int timeout_ms, Requests& requests) {
  SDL_Event event;
  bool took = false;
  while (SDL_PollEvent(&event) != 0) {
    Take(event, x.window, requests);
    took = true;
  }
  if (took) return;
  wake.Sleep(ConnectionNumber(x.display), timeout_ms);
  while (SDL_PollEvent(&event) != 0) Take(event, x.window, requests);
}

// Creates the window maximized and waits until the window manager has done so
// and its size has settled. A virtual driver has no window manager to wait for.
SDL_Window* CreateMaximizedWindow(Requests& requests) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    NoteFailure(WithSdlError("SDL finds no screen to place the window on"));
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow(kWindowTitle, usable.x, usable.y, usable.w, usable.h,
                       SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
  if (window == nullptr) {
    NoteFailure(WithSdlError("SDL cannot make the window"));
    return nullptr;
  }
  if (IsVirtualDriver(SDL_GetCurrentVideoDriver())) return window;

  const Uint64 place_timeout_ms = kPlaceTimeout.count();
  const Uint64 size_settled_ms = kSizeSettled.count();
  const Window x_window = XWindowOf(window).window;
  const Uint64 start = SDL_GetTicks64();
  Uint64 last_change = start;
  for (Uint64 now = start; now - start < place_timeout_ms && !requests.closed;
       now = SDL_GetTicks64()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPlaceCheckMs) != 0) {
      requests.resized = false;
      Take(event, x_window, requests);
      if (requests.resized) last_change = SDL_GetTicks64();
    }
    const bool maximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    if (maximized && SDL_GetTicks64() - last_change >= size_settled_ms) break;
  }
  return window;
}

// The window's own surface as the backing store, on SDL's other drivers.
class WindowSurfaceStore : public BackingStore {
 public:
  explicit WindowSurfaceStore(SDL_Window* window) : window_(window) {}

  bool Attach(Canvas& canvas) override {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr) {
      NoteFailure(WithSdlError("SDL gives the window no surface"));
      return false;
    }
    const int bytes = target->format->BytesPerPixel;
    if (bytes < 2 || bytes > 4 || SDL_MUSTLOCK(target)) {
      NoteFailure(std::string("SDL gives the window a surface of pixels it cannot draw (") +
                  SDL_GetPixelFormatName(target->format->format) + ")");
      return false;
    }
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      canvas.colours[i] = SDL_MapRGB(target->format, rgb.r, rgb.g, rgb.b);
    }
    canvas.pixels = static_cast<uint8_t*>(target->pixels);
    canvas.pitch = target->pitch;
    canvas.bytes = bytes;
    canvas.width = target->w;
    canvas.height = target->h;
    return true;
  }

  bool Send(const std::vector<ColumnSpan>& spans, int rows) override {
    rects_.clear();
    for (const ColumnSpan& span : spans)
      rects_.push_back(SDL_Rect{span.left, 0, span.right - span.left, rows});
    if (rects_.empty()) return true;
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) == 0)
      return true;
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Graph window: SDL_UpdateWindowSurfaceRects: %s",
                 SDL_GetError());
    return false;
  }

 private:
  SDL_Window* const window_;
  std::vector<SDL_Rect> rects_;
};

// SDL hides a window before it destroys it, and then waits for the X server
// to say that the window is unmapped. Where another client has destroyed the
// window that word never comes, and SDL would wait for ever: it is put in
// SDL's queue of X events instead.
void UnmapWhereDestroyed(const XWindowOfSdl& x) {
  if (x.display == nullptr) return;
  XWindowAttributes attributes;
  const unsigned long failed = FailedXRequests();
  if (XGetWindowAttributes(x.display, x.window, &attributes) != 0 && FailedXRequests() == failed)
    return;
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = x.display;
  unmapped.xunmap.event = unmapped.xunmap.window = x.window;
  XPutBackEvent(x.display, &unmapped);
}

// Shuts the window and SDL down; no wake-up reaches SDL from then on.
void ShutDown(SDL_Window* window) {
  SetWaker(nullptr);
  // SDL_Quit's closing of the display makes sure the window has gone.
  if (window != nullptr) {
    UnmapWhereDestroyed(XWindowOf(window));
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
  RestoreXHandlers();
}

// Where no session bus runs, libdbus (which SDL starts on X11) would have
// `dbus-launch --autolaunch` start one for the X display, and that bus would
// outlive the program. A bus that is there, named or in the runtime
// directory, is used as before.
void LeaveNoBusBehind() {
  if (EnvironmentSet("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus;
  if (runtime != nullptr && runtime[0] == '/' &&
      stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
    return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

std::string XDisplayCannotBeOpened() {
  const char* display = std::getenv("DISPLAY");
  return std::string("the X display ") + (display != nullptr ? display : "") + " cannot be opened";
}

// SDL makes its X window on a DirectColor visual where the screen has one,
// whatever the screen's default (an 8-bit screen whose default is PseudoColor
// has a DirectColor visual of 3, 3 and 2 bits too). The window's visual is
// made the default one, which the desktop's own windows use. Returns the
// connection it asked through, for the caller to close once SDL holds its own:
// an X server whose last client leaves resets (or, started with -terminate,
// ends), and SDL connecting meanwhile would fail. Null, with the reason
// noted, where the X display cannot be opened.
Display* UseDefaultXVisual() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    NoteFailure(XDisplayCannotBeOpened());
    return nullptr;
  }
  const VisualID id = XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display)));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(id).c_str());
  return display;
}

// Why SDL could not start: the driver the user named, or the X display.
std::string StartFailure() {
  if (EnvironmentSet("SDL_VIDEODRIVER")) {
    return WithSdlError(std::string("SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") +
                        ": SDL starts no video driver");
  }
  return XDisplayCannotBeOpened();
}

// Fails the window's start: tells the user why, then shuts SDL down.
void FailStart(SurfaceOpened& opened, SDL_Window* window) {
  FailOpening(opened, kCreationFailed, nullptr);
  ShutDown(window);
}

// Serves the X window through an image of ours, sleeping on SDL's connection
// and the window thread's wake-up. False when the first paint failed.
bool ServeOnX(const XWindowOfSdl& x, Requests& requests, SurfaceOpened& opened,
              const std::atomic<bool>& quit) {
  PollWakeUp wake;
  if (!wake.Start()) return false;
  XImageStore store(x.display, x.window);
  Painter painter(store);
  return HandOverAndServe(
      painter, requests, opened, quit,
      [&x, &wake](int timeout_ms, Requests& r) { WaitOnX(x, wake, timeout_ms, r); });
}

// Serves the window of one of SDL's other drivers through its own surface,
// sleeping in SDL's wait. False when the first paint failed.
bool ServeOnSdl(SDL_Window* window, Requests& requests, SurfaceOpened& opened,
                const std::atomic<bool>& quit) {
  static const Uint32 wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1)) {
    SetWaker([] {
      SDL_Event event{};
      event.type = wake_event;
      // A full queue fails the push but wakes the thread all the same.
      SDL_PushEvent(&event);
    });
  }
  WindowSurfaceStore store(window);
  Painter painter(store);
  const bool served = HandOverAndServe(painter, requests, opened, quit, WaitForSdlEvents);
  SetWaker(nullptr);
  return served;
}

}  // namespace

void RunSdlWindow(SurfaceOpened opened, const std::atomic<bool>& quit) {
  // Ctrl+C and SIGTERM end the program as usual instead of closing the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Where SDL's own surface backs the window, it stays in memory, and only the
  // changed rectangles are sent. Left alone, SDL would keep it in a GL texture
  // and redraw the whole window on every update (with Mesa's software renderer
  // where there is no GPU: far slower, and a hundred megabytes more).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window is an ordinary one: it does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Wayland windows are our own; SDL would try a compositor after X11 failed,
  // and the Wayland library would complain on standard error.
  if (!EnvironmentSet("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  Display* asked = nullptr;
  if (driver != nullptr && strcasecmp(driver, "x11") == 0 &&
      (asked = UseDefaultXVisual()) == nullptr) {
    FailOpening(opened, kCreationFailed, nullptr);
    return;
  }
  LeaveNoBusBehind();
  IgnoreXErrors();
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (asked != nullptr) XCloseDisplay(asked);
  if (!started) {
    NoteFailure(StartFailure());
    FailOpening(opened, kCreationFailed, nullptr);
    RestoreXHandlers();
    return;
  }
  if (!DriverShowsWindows()) {
    NoteFailure(std::string("SDL finds only its ") + SDL_GetCurrentVideoDriver() +
                " driver, which shows nothing");
    FailStart(opened, nullptr);
    return;
  }
  EndOnLostXDisplay();
  // X events come as SDL events too: among them the one that says another
  // client destroyed the window.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

  Requests requests;
  SDL_Window* window = CreateMaximizedWindow(requests);
  if (window == nullptr) {
    FailStart(opened, nullptr);
    return;
  }
  const XWindowOfSdl x = XWindowOf(window);
  const bool served = x.display != nullptr ? ServeOnX(x, requests, opened, quit)
                                           : ServeOnSdl(window, requests, opened, quit);
  if (!served) {
    FailStart(opened, window);
    return;
  }
  ShutDown(window);
}
