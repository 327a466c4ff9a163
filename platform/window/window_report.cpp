// The window's failure reports: standard error first, then a message box where
// the back end shows one.
#include "platform/window/window_report.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Only the window thread notes and reports.
std::string g_cause;

}  // namespace

void NoteFailure(std::string cause) { g_cause = std::move(cause); }

void ClearFailureNote() { g_cause.clear(); }

void ReportFailure(const char* text, MessageBoxShower message_box) {
  const std::string cause = g_cause.empty() ? "no reason was given" : g_cause;
  g_cause.clear();
  std::fprintf(stderr, "%s\nGraph window: %s\n", text, cause.c_str());
  std::fflush(stderr);
  if (message_box != nullptr) message_box(text);
}

void ReportLostDisplay(const char* kind, const char* name) {
  std::fprintf(stderr, "Graph window: lost the connection to %s display %s\n", kind, name);
  std::fflush(stderr);
  std::_Exit(1);
}
