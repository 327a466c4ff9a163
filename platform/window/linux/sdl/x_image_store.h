// The backing store of SDL's X11 window: an image of ours in the format of
// the window's visual, sent with the X server's shared memory where it offers
// it. Internal to the window's files; used on the window thread, on SDL's X
// connection.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <string>
#include <vector>

#include "platform/window/window_painter.h"

// Draws on every visual an X server offers as its default: TrueColor of any
// depth (16, 24, 30), each palette colour the visual's nearest; DirectColor,
// the same through ramps of the window's own colormap; and 8-bit PseudoColor,
// where the window's own colormap holds the palette, so that its colours are
// the palette's exactly.
class XImageStore : public BackingStore {
 public:
  XImageStore(Display* display, Window window) : display_(display), window_(window) {}
  ~XImageStore() override;
  XImageStore(const XImageStore&) = delete;
  XImageStore& operator=(const XImageStore&) = delete;

  // False, with the reason noted (NoteFailure), where the visual is of
  // another kind or the image cannot be made.
  bool Attach(Canvas& canvas) override;
  bool Send(const std::vector<ColumnSpan>& spans, int rows) override;

 private:
  bool SetColours(const XWindowAttributes& attributes, Canvas& canvas);
  // Gives the window a colormap of its own holding `entries`, once. False,
  // with the reason noted, where the X server refuses it.
  bool OwnColormap(const XWindowAttributes& attributes, std::vector<XColor> entries);
  bool MakeImage(const XWindowAttributes& attributes);
  void FreeImage();

  Display* const display_;
  const Window window_;
  GC gc_ = nullptr;
  Colormap colormap_ = 0;  // ours, on PseudoColor and DirectColor
  XImage* image_ = nullptr;
  XShmSegmentInfo shared_{};
  bool shared_attached_ = false;
};
