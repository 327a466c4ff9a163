// The command line: --help and --version, as every command on the system has,
// and --evaluators.
// With no arguments the program runs its dialogue; it takes no others.
#pragma once

#include <optional>
#include <ostream>
#include <span>

#include "program/runtime_error.h"  // kWriteError

inline constexpr int kUsageError = 2;  // an argument the program does not take

// Handles the arguments after the program's name. Returns no value when there
// are none, and the run goes on. Otherwise writes the usage text (--help), the
// name and version (--version) or the evaluators' report (--evaluators, which
// times them) to `out` and returns 0; where the evaluator that the environment
// forces is not one this CPU runs, --evaluators says so on `err` and returns
// kUsageError instead. For anything else, writes a line naming the first
// argument it cannot take (escaped, platform/os/escaped_text.h) and a hint to try --help
// to `err` and returns kUsageError. When `out` cannot be written, says so on `err` and returns
// kWriteError. Never opens the window.
std::optional<int> HandleCommandLine(std::span<char* const> arguments, std::ostream& out,
                                     std::ostream& err);
