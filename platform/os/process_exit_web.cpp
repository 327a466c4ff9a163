// How the process ends on a web page when the program's thread ends it
// (std::exit, std::_Exit): as when main returns there, the page's thread shuts
// the runtime down, and the program's thread unwinds to its worker's entry.
// Emscripten's own _Exit would ask the page's thread to end the process in a
// call it expects to return from, and either the page's thread or the
// program's would then run on past the end.
//
// The build links every reference to _Exit here (-Wl,--wrap=_Exit), the C
// library's own exit() among them.
#include <emscripten/emscripten.h>

namespace {

// The runtime's exit: on the program's own thread it hands the status to the
// page's thread and unwinds; on the page's thread (the single-thread build,
// and the tests under node) it ends the run at once.
EM_JS(void, ExitThroughRuntime, (int status), { exit(status); });

}  // namespace

extern "C" [[noreturn]] void __wrap__Exit(int status) {
  ExitThroughRuntime(status);
  __builtin_unreachable();
}
