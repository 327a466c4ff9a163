// The window on a web page: a canvas framed as a window (web/graph_window.js),
// served by the page's own thread, which is the Graph library's window thread
// here. The surface lives in the program's memory, which the page reads; on
// each animation frame the page copies the columns changed since the last one
// to the canvas, so PutPixel wakes nothing. (Where the program runs on the
// page's thread too, it gives the page its turns between columns.) Of the
// steps the other back ends name, the program's side takes two (create the
// window maximized, hand it over) and fails as they do; the page serves the
// window and paints what changed. web/page.js states what the page's side of
// each call does.
#include <emscripten/emscripten.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/graph/graph_window.h"
#include "platform/graph/palette.h"
#include "platform/os/page_wait.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

namespace {

// Where the page's answer to the opening of the window stands.
enum WindowState : int32_t {
  kAwaitingPage = 0,  // what AwaitPage waits on
  kOpened = 1,        // with the size of the drawing area in device pixels
  kCannotDraw = 2,    // the page has no 2D canvas
};

// The page's answer to the opening of the window; the page writes the size,
// then the state.
struct WindowAnswer {
  std::atomic<int32_t> state{kAwaitingPage};
  int32_t width = 0;
  int32_t height = 0;
};

// Creates the window maximized: the page shows it, paints it and answers with
// the size of its drawing area. False where it cannot draw.
bool CreateMaximizedWindow(WindowAnswer& answer) {
  MAIN_THREAD_EM_ASM(
      {
        Module['page'].openWindow(
            UTF8ToString($0),
            {heap32 : HEAP32, state : $1, width : $2, height : $3, opened : $4, cannotDraw : $5});
      },
      kWindowTitle, &answer.state, &answer.width, &answer.height, kOpened, kCannotDraw);
  AwaitPage(answer.state);
  return answer.state.load(std::memory_order_relaxed) == kOpened && answer.width > 0 &&
         answer.height > 0;
}

// Hands the surface over to the page, which from then on paints what changed
// on each animation frame: it paints the surface black before this returns,
// and reads the palette then.
void HandOver(GraphSurface& surface) {
  std::array<uint8_t, 256 * 3> palette;
  for (int index = 0; index < 256; ++index) {
    const Rgb colour = PaletteColour(static_cast<uint8_t>(index));
    palette[index * 3] = colour.r;
    palette[index * 3 + 1] = colour.g;
    palette[index * 3 + 2] = colour.b;
  }
  MAIN_THREAD_EM_ASM(
      {
        Module['page'].showSurface({
          heapU8 : HEAPU8,
          pixels : $0,
          dirty : $1,
          shown : $2,
          width : $3,
          height : $4,
          palette : $5
        });
      },
      surface.pixels.get(), surface.dirty_columns.get(), &surface.shown, surface.width,
      surface.height, palette.data());
}

}  // namespace

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  WindowAnswer answer;
  if (!CreateMaximizedWindow(answer)) {
    // No message box: the page's terminal shows standard error.
    NoteFailure("the page has no 2D canvas to draw on");
    ReportFailure(kCreationFailed, nullptr);
    return nullptr;
  }
  auto surface = std::make_shared<GraphSurface>(answer.width, answer.height);
  surface->between_columns = kBetweenColumns;
  HandOver(*surface);
  return surface;
}

// The page stops reading the surface before this returns: it may be freed.
void CloseGraphWindow() {
  MAIN_THREAD_EM_ASM({ Module['page'].closeWindow(); });
}
