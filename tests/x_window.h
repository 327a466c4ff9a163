// Looking at the X server from outside, as a user sees it: finding a window by
// its title, reading the pixels on screen, and asking the window manager to
// minimise, restore or close a window. For tests that run against an X server.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/palette.h"

// An X connection of the test's own, closed when it goes out of scope.
class XConnection {
 public:
  // Connects to $DISPLAY; display() is nullptr when that fails. X errors are
  // ignored from then on, in the whole process.
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* display() const { return display_; }

  // Returns the top-level client window with this title (_NET_WM_NAME or
  // WM_NAME), or None.
  Window FindByTitle(const std::string& title) const;

  // The size of the window's client area.
  int Width(Window window) const;
  int Height(Window window) const;

  // Whether the window manager lists `state` (e.g. "_NET_WM_STATE_MAXIMIZED_VERT")
  // in the window's _NET_WM_STATE.
  bool HasState(Window window, const char* state) const;
  // Whether the window is mapped and viewable.
  bool Viewable(Window window) const;

  // Reads the screen (the root window) over the window's client area from
  // (x, y), `width` by `height` pixels, row by row.
  std::vector<Rgb> ReadScreen(Window window, int x, int y, int width, int height) const;

  // Asks the window manager to close the window, as its close button does
  // (_NET_CLOSE_WINDOW, which it turns into WM_DELETE_WINDOW; what `wmctrl -c` sends).
  void RequestClose(Window window) const;
  // Minimises the window (ICCCM iconify request).
  void Minimise(Window window) const;
  // Restores and activates the window (_NET_ACTIVE_WINDOW; what `wmctrl -a` sends).
  void Restore(Window window) const;

 private:
  void SendToRoot(Window window, const char* message, long data0) const;

  Display* display_;
};
