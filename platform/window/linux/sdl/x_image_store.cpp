// The X11 window's pixels: palette indices turned into the visual's pixel
// values, in an image of the window's size.
#include "platform/window/linux/sdl/x_image_store.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graph/palette.h"
#include "platform/window/linux/sdl/x_errors.h"
#include "platform/window/window_report.h"

namespace {

constexpr int kPaletteSize = 256;

const char* ClassName(int visual_class) {
  switch (visual_class) {
    case StaticGray:
      return "StaticGray";
    case GrayScale:
      return "GrayScale";
    case StaticColor:
      return "StaticColor";
    case PseudoColor:
      return "PseudoColor";
    case TrueColor:
      return "TrueColor";
    case DirectColor:
      return "DirectColor";
    default:
      return "unknown";
  }
}

// The channel's value nearest to `component` (0..255) within `mask`, placed in
// it. The mask's bits are contiguous, as the X protocol has them.
unsigned long Nearest(uint8_t component, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  return (component * top + 127) / 255 << shift;
}

// The pixel as the image's bytes hold it (`bytes` of them, in the image's
// byte order), laid out at the start of a 32-bit value in memory, as the
// painter copies it.
uint32_t InImageOrder(unsigned long pixel, int bytes, bool most_significant_first) {
  uint8_t laid_out[4] = {};
  for (int i = 0; i < bytes; ++i) {
    const int byte = most_significant_first ? bytes - 1 - i : i;
    laid_out[i] = static_cast<uint8_t>(pixel >> (8 * byte));
  }
  uint32_t value;
  std::memcpy(&value, laid_out, sizeof value);
  return value;
}

// Each channel of a DirectColor colormap as TrueColor has it fixed: entry v
// of a channel of n bits is v / (2^n - 1) of full intensity.
std::vector<XColor> Ramps(const Visual* visual) {
  const struct {
    unsigned long mask;
    char flag;
    unsigned short XColor::*component;
  } kChannels[] = {{visual->red_mask, DoRed, &XColor::red},
                   {visual->green_mask, DoGreen, &XColor::green},
                   {visual->blue_mask, DoBlue, &XColor::blue}};
  std::vector<XColor> ramps;
  for (const auto& channel : kChannels) {
    if (channel.mask == 0) continue;
    const int shift = std::countr_zero(channel.mask);
    const unsigned long top = channel.mask >> shift;
    for (unsigned long v = 0; v <= top; ++v) {
      XColor entry{};
      entry.pixel = v << shift;
      entry.*channel.component = static_cast<unsigned short>(v * 65535 / top);
      entry.flags = channel.flag;
      ramps.push_back(entry);
    }
  }
  return ramps;
}

// Entry i of a PseudoColor colormap is palette colour i, exactly: the
// components are multiples of 4, which even a 6-bit colour table holds.
std::vector<XColor> PaletteEntries() {
  std::vector<XColor> entries(kPaletteSize);
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
    entries[i].pixel = static_cast<unsigned long>(i);
    entries[i].red = static_cast<unsigned short>(rgb.r * 257);
    entries[i].green = static_cast<unsigned short>(rgb.g * 257);
    entries[i].blue = static_cast<unsigned short>(rgb.b * 257);
    entries[i].flags = DoRed | DoGreen | DoBlue;
  }
  return entries;
}

}  // namespace

XImageStore::~XImageStore() {
  FreeImage();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  if (colormap_ != 0) XFreeColormap(display_, colormap_);
}

bool XImageStore::Attach(Canvas& canvas) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
    NoteFailure("the X window's attributes cannot be read");
    return false;
  }
  if (gc_ == nullptr) {
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    if (gc_ == nullptr) {
      NoteFailure("no graphics context for the X window");
      return false;
    }
  }
  if (!SetColours(attributes, canvas) || !MakeImage(attributes)) return false;
  canvas.pixels = reinterpret_cast<uint8_t*>(image_->data);
  canvas.pitch = image_->bytes_per_line;
  canvas.bytes = image_->bits_per_pixel / 8;
  canvas.width = image_->width;
  canvas.height = image_->height;
  for (uint32_t& colour : canvas.colours)
    colour = InImageOrder(colour, canvas.bytes, image_->byte_order == MSBFirst);
  return true;
}

bool XImageStore::SetColours(const XWindowAttributes& attributes, Canvas& canvas) {
  const Visual* visual = attributes.visual;
  if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
    if (visual->c_class == DirectColor && !OwnColormap(attributes, Ramps(visual))) return false;
    for (int i = 0; i < kPaletteSize; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      canvas.colours[i] = static_cast<uint32_t>(Nearest(rgb.r, visual->red_mask) |
                                                Nearest(rgb.g, visual->green_mask) |
                                                Nearest(rgb.b, visual->blue_mask));
    }
    return true;
  }
  if (visual->c_class == PseudoColor && visual->map_entries >= kPaletteSize &&
      attributes.depth >= 8) {
    if (!OwnColormap(attributes, PaletteEntries())) return false;
    for (int i = 0; i < kPaletteSize; ++i) canvas.colours[i] = static_cast<uint32_t>(i);
    return true;
  }
  NoteFailure(std::string("the X screen's default visual (") + ClassName(visual->c_class) +
              ", depth " + std::to_string(attributes.depth) +
              ") is not one the window can draw on");
  return false;
}

bool XImageStore::OwnColormap(const XWindowAttributes& attributes, std::vector<XColor> entries) {
  if (colormap_ != 0) return true;
  colormap_ = XCreateColormap(display_, window_, attributes.visual, AllocAll);
  const unsigned long failed = FailedXRequests();
  XStoreColors(display_, colormap_, entries.data(), static_cast<int>(entries.size()));
  XSetWindowColormap(display_, window_, colormap_);
  XSync(display_, False);
  if (FailedXRequests() != failed) {
    NoteFailure("the X server refused the window a colormap of its own");
    return false;
  }
  return true;
}

bool XImageStore::MakeImage(const XWindowAttributes& attributes) {
  FreeImage();
  const auto width = static_cast<unsigned>(attributes.width);
  const auto height = static_cast<unsigned>(attributes.height);
  // In the X server's shared memory where it offers it (a server on this
  // machine), as SDL's own window surface is: the server reads the pixels in
  // place.
  if (XShmQueryExtension(display_)) {
    image_ = XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                             ZPixmap, nullptr, &shared_, width, height);
    if (image_ != nullptr) {
      shared_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height,
                             IPC_CREAT | 0600);
      void* memory = shared_.shmid >= 0 ? shmat(shared_.shmid, nullptr, 0) : nullptr;
      if (memory != nullptr && memory != reinterpret_cast<void*>(-1)) {
        shared_.shmaddr = image_->data = static_cast<char*>(memory);
        shared_.readOnly = False;
        const unsigned long failed = FailedXRequests();
        XShmAttach(display_, &shared_);
        XSync(display_, False);
        shared_attached_ = FailedXRequests() == failed;
      }
      // Gone once both sides have let go of it.
      if (shared_.shmid >= 0) shmctl(shared_.shmid, IPC_RMID, nullptr);
      if (shared_attached_) return true;
      FreeImage();
    }
  }
  image_ = XCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                        ZPixmap, 0, nullptr, width, height, 32, 0);
  if (image_ == nullptr ||
      (image_->data = static_cast<char*>(
           std::malloc(static_cast<size_t>(image_->bytes_per_line) * height))) == nullptr) {
    FreeImage();
    NoteFailure("no image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels for the X window");
    return false;
  }
  return true;
}

void XImageStore::FreeImage() {
  if (image_ == nullptr) return;
  if (shared_.shmaddr != nullptr) {
    if (shared_attached_) {
      XShmDetach(display_, &shared_);
      XSync(display_, False);
    }
    shmdt(shared_.shmaddr);
    image_->data = nullptr;  // not XDestroyImage's to free
  }
  XDestroyImage(image_);
  image_ = nullptr;
  shared_ = XShmSegmentInfo{};
  shared_attached_ = false;
}

bool XImageStore::Send(const std::vector<ColumnSpan>& spans, int rows) {
  for (const ColumnSpan& span : spans) {
    const auto width = static_cast<unsigned>(span.right - span.left);
    if (shared_attached_) {
      XShmPutImage(display_, window_, gc_, image_, span.left, 0, span.left, 0, width,
                   static_cast<unsigned>(rows), False);
    } else {
      XPutImage(display_, window_, gc_, image_, span.left, 0, span.left, 0, width,
                static_cast<unsigned>(rows));
    }
  }
  // Until the server has read the image, it must not change.
  XSync(display_, False);
  return true;
}
