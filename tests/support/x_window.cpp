// Xlib helpers for tests that look at real windows.
#include "tests/support/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstring>
#include <type_traits>

static_assert(std::is_same_v<Window, XWindowId> && kNoWindow == None,
              "the header's window ids are Xlib's");

namespace {

// Returns the window's title, or "" when it has none.
std::string Title(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

Window Find(Display* display, Window window, const std::string& title) {
  if (Title(display, window) == title) return window;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i)
    found = Find(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// A channel of a pixel value (`mask` says where) as 0..255, the nearest.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  if (mask == 0) return 0;
  const unsigned long value = (pixel >> shift) & mask;
  return static_cast<uint8_t>((value * 255 + mask / 2) / mask);
}

// The channel value nearest to `component`, placed in `mask`.
unsigned long Placed(uint8_t component, unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return (component * mask + 127) / 255 << shift;
}

// Windows come and go while the tests look at them: a request about one that
// has just gone fails harmlessly instead of ending the test.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XConnection::XConnection() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreError); }

XConnection::~XConnection() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

XWindowId XConnection::Root() const { return DefaultRootWindow(display_); }

std::vector<XWindowId> XConnection::TopLevelWindows() const {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  std::vector<XWindowId> windows;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
    return windows;
  windows.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return windows;
}

Window XConnection::FindByTitle(const std::string& title) const {
  XSync(display_, False);
  return Find(display_, DefaultRootWindow(display_), title);
}

int XConnection::Width(Window window) const {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) ? attributes.width : 0;
}

int XConnection::Height(Window window) const {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) ? attributes.height : 0;
}

bool XConnection::Viewable(Window window) const {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

bool XConnection::HasState(Window window, const char* state) const {
  const Atom wanted = XInternAtom(display_, state, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

std::vector<Rgb> XConnection::ReadScreen(Window window, int x, int y, int width, int height) const {
  const Window root = DefaultRootWindow(display_);
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display_, window, root, x, y, &root_x, &root_y, &child);
  std::vector<Rgb> pixels;
  XImage* image = XGetImage(display_, root, root_x, root_y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  // On PseudoColor the pixel is an entry of the installed colormap; on
  // DirectColor each channel's value is an entry of that channel's own.
  const bool mapped = visual->c_class == PseudoColor || visual->c_class == DirectColor;
  const int shifts[3] = {std::countr_zero(visual->red_mask), std::countr_zero(visual->green_mask),
                         std::countr_zero(visual->blue_mask)};
  std::vector<XColor> colours;
  if (mapped) {
    int count = 0;
    Colormap* installed = XListInstalledColormaps(display_, root, &count);
    colours.resize(static_cast<size_t>(visual->map_entries));
    for (size_t i = 0; i < colours.size(); ++i) {
      colours[i].pixel =
          visual->c_class == PseudoColor ? i : i << shifts[0] | i << shifts[1] | i << shifts[2];
    }
    if (installed != nullptr && count > 0)
      XQueryColors(display_, installed[0], colours.data(), static_cast<int>(colours.size()));
    if (installed != nullptr) XFree(installed);
  }
  // The entry's component, where `entry` is within the colormap.
  const auto component = [&colours](unsigned long entry, unsigned short XColor::*of) {
    return entry < colours.size() ? static_cast<uint8_t>(colours[entry].*of >> 8) : uint8_t{0};
  };
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      if (visual->c_class == PseudoColor) {
        pixels.push_back(Rgb{component(pixel, &XColor::red), component(pixel, &XColor::green),
                             component(pixel, &XColor::blue)});
      } else if (visual->c_class == DirectColor) {
        pixels.push_back(Rgb{component((pixel & visual->red_mask) >> shifts[0], &XColor::red),
                             component((pixel & visual->green_mask) >> shifts[1], &XColor::green),
                             component((pixel & visual->blue_mask) >> shifts[2], &XColor::blue)});
      } else {
        pixels.push_back(Rgb{Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                             Channel(pixel, image->blue_mask)});
      }
    }
  }
  XDestroyImage(image);
  return pixels;
}

Rgb XConnection::Nearest(Rgb colour) const {
  const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  if (visual->c_class != TrueColor) return colour;
  const unsigned long pixel = Placed(colour.r, visual->red_mask) |
                              Placed(colour.g, visual->green_mask) |
                              Placed(colour.b, visual->blue_mask);
  return Rgb{Channel(pixel, visual->red_mask), Channel(pixel, visual->green_mask),
             Channel(pixel, visual->blue_mask)};
}

void XConnection::InstallColormapOf(Window window) const {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return;
  XInstallColormap(display_, attributes.colormap);
  XSync(display_, False);
}

void XConnection::Destroy(Window window) const {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XConnection::MovePointer(int x, int y) const {
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

void XConnection::MoveResize(Window window, int x, int y, int width, int height) const {
  XMoveResizeWindow(display_, window, x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XSync(display_, False);
}

void XConnection::SendToRoot(Window window, const char* message, long data0) const {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, message, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = data0;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void XConnection::RequestClose(Window window) const {
  // Source indication 2: a pager or similar tool acting for the user.
  SendToRoot(window, "_NET_CLOSE_WINDOW", 2);
}

void XConnection::Minimise(Window window) const {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XFlush(display_);
}

void XConnection::Restore(Window window) const { SendToRoot(window, "_NET_ACTIVE_WINDOW", 2); }
