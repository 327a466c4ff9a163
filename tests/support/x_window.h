// Looking at the X server from outside, as a user sees it: finding a window by
// its title, reading the pixels on screen, and asking the window manager to
// minimise, restore or close a window. For tests that run against an X server.
#pragma once

#include <string>
#include <vector>

#include "platform/graph/palette.h"

// Xlib's own names stay out of this header: X.h defines macros (Complex, None,
// Success...) that clash with the program's names in the units that test it.
struct _XDisplay;  // Xlib's Display
// An X window (Xlib's Window), and none.
using XWindowId = unsigned long;
inline constexpr XWindowId kNoWindow = 0;

// The title of the program's window.
inline constexpr char kProgramWindowTitle[] = "Graph window application";

// An X connection of the test's own, closed when it goes out of scope.
class XConnection {
 public:
  // Connects to $DISPLAY; display() is nullptr when that fails. X errors are
  // ignored from then on, in the whole process.
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  _XDisplay* display() const { return display_; }

  // The screen's root window.
  XWindowId Root() const;
  // The windows right below the root, bottom to top.
  std::vector<XWindowId> TopLevelWindows() const;

  // Returns the top-level client window with this title (_NET_WM_NAME or
  // WM_NAME), or kNoWindow.
  XWindowId FindByTitle(const std::string& title) const;

  // The size of the window's client area.
  int Width(XWindowId window) const;
  int Height(XWindowId window) const;

  // Whether the window manager lists `state` (e.g. "_NET_WM_STATE_MAXIMIZED_VERT")
  // in the window's _NET_WM_STATE.
  bool HasState(XWindowId window, const char* state) const;
  // Whether the window is mapped and viewable.
  bool Viewable(XWindowId window) const;

  // Reads the screen (the root window) over the window's client area from
  // (x, y), `width` by `height` pixels, row by row: each pixel the colour the
  // screen shows, through the colormap installed where the default visual has
  // one (PseudoColor), through its masks where it has none (TrueColor).
  std::vector<Rgb> ReadScreen(XWindowId window, int x, int y, int width, int height) const;

  // The colour the screen's default visual shows nearest to `colour`: the
  // colour itself at 24 and 30 bits, one of 5, 6 and 5 bits a channel at 16.
  // (On PseudoColor, whatever colormap is installed decides.)
  Rgb Nearest(Rgb colour) const;

  // Installs the window's colormap, as a window manager does for the window
  // that has the focus.
  void InstallColormapOf(XWindowId window) const;

  // Destroys the window, as another client may (XDestroyWindow; what
  // `xdotool windowclose` does), and waits until the server has.
  void Destroy(XWindowId window) const;

  // Moves the pointer to (x, y) on the screen.
  void MovePointer(int x, int y) const;
  // Moves and resizes the window, and waits until the server has done it.
  void MoveResize(XWindowId window, int x, int y, int width, int height) const;

  // Asks the window manager to close the window, as its close button does
  // (_NET_CLOSE_WINDOW, which it turns into WM_DELETE_WINDOW; what `wmctrl -c` sends).
  void RequestClose(XWindowId window) const;
  // Minimises the window (ICCCM iconify request).
  void Minimise(XWindowId window) const;
  // Restores and activates the window (_NET_ACTIVE_WINDOW; what `wmctrl -a` sends).
  void Restore(XWindowId window) const;

 private:
  void SendToRoot(XWindowId window, const char* message, long data0) const;

  _XDisplay* display_;
};
