// The window of a build without window libraries (a CPU whose Debian
// archive has none yet, such as riscv64 with Debian 12): it cannot be made,
// and the user is told so as wherever a window cannot be made.
#include "platform/graph/graph_window.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  NoteFailure("this build has no window (built without SDL2, X11 and Wayland)");
  ReportFailure(kCreationFailed, nullptr);
  return nullptr;
}

void CloseGraphWindow() {}
