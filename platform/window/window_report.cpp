// The window's failure reports: a message box where the back end can show one,
// standard error elsewhere.
#include "platform/window/window_report.h"

#include <cstdio>
#include <cstdlib>

#include "platform/window/window_texts.h"

void ReportFailure(const char* text, MessageBoxShower message_box) {
  if (message_box != nullptr && message_box(text)) return;
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void ReportNoDisplay() { ReportFailure(kCreationFailed, nullptr); }

void ReportLostDisplay(const char* kind, const char* name) {
  std::fprintf(stderr, "Graph window: lost the connection to %s display %s\n", kind, name);
  std::fflush(stderr);
  std::_Exit(1);
}
