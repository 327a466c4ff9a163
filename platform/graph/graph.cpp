// The Graph library's calls, whatever backs the surface.
#include "platform/graph/graph.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/graph/graph_surface.h"
#include "platform/graph/graph_window.h"

namespace {

// Only the program's thread changes these; the window thread holds its own
// reference to the surface until CloseGraphWindow has joined it.
std::shared_ptr<GraphSurface> g_surface;
bool g_window = false;
int16_t g_status = kGrOk;
int g_memory_width = 0;
int g_memory_height = 0;

[[noreturn]] void NotInGraphicsMode() {
  std::fputs("Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n",
             stderr);
  std::fflush(stderr);
  std::exit(1);
}

bool Inside(const GraphSurface& surface, int x, int y) {
  return x >= 0 && y >= 0 && x < surface.width && y < surface.height;
}

}  // namespace

void UseMemoryGraph(int width, int height) {
  g_memory_width = width;
  g_memory_height = height;
}

void InitGraph(int16_t& driver, int16_t& mode, const char* /*path*/) {
  if (g_surface) CloseGraph();
  if (g_memory_width > 0 && g_memory_height > 0) {
    g_surface = std::make_shared<GraphSurface>(g_memory_width, g_memory_height);
    g_window = false;
    driver = kMemoryDriver;
  } else {
    g_surface = OpenGraphWindow();
    g_window = g_surface != nullptr;
    driver = g_surface ? kWindowDriver : kGrNotDetected;
  }
  mode = 0;
  g_status = g_surface ? kGrOk : kGrNotDetected;
}

int16_t GraphResult() {
  const int16_t status = g_status;
  g_status = kGrOk;
  return status;
}

void CloseGraph() {
  if (!g_surface) {
    g_status = kGrNoInitGraph;
    return;
  }
  if (g_window) CloseGraphWindow();
  g_window = false;
  g_surface.reset();
  g_status = kGrOk;
}

void PutPixel(int16_t x, int16_t y, uint16_t colour) {
  GraphSurface* surface = g_surface.get();
  if (surface == nullptr) NotInGraphicsMode();
  if (surface->between_columns != nullptr && x != surface->last_column) {
    surface->last_column = x;
    surface->between_columns();
  }
  if (!Inside(*surface, x, y) || !surface->shown.load(std::memory_order_relaxed)) return;
  surface->pixels[static_cast<size_t>(y) * surface->width + x].store(static_cast<uint8_t>(colour),
                                                                     std::memory_order_relaxed);
  surface->dirty_columns[x].store(1, std::memory_order_release);
  if (!surface->pending.load(std::memory_order_relaxed) &&
      !surface->pending.exchange(true, std::memory_order_acq_rel) && surface->wake != nullptr) {
    surface->wake();
  }
}

uint16_t GetPixel(int16_t x, int16_t y) {
  const GraphSurface* surface = g_surface.get();
  if (surface == nullptr || !Inside(*surface, x, y)) return 0;
  return surface->pixels[static_cast<size_t>(y) * surface->width + x].load(
      std::memory_order_relaxed);
}

int GetMaxX() { return g_surface ? g_surface->width - 1 : -1; }
int GetMaxY() { return g_surface ? g_surface->height - 1 : -1; }
