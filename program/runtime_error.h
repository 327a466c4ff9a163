// The run-time error report that ends the program when a console read or write
// fails.
#pragma once

#include <span>
#include <string>
#include <vector>

inline constexpr int kWriteError = 101;     // the console refused a write
inline constexpr int kInvalidNumber = 106;  // the answer is not a valid number

// The most back-trace lines a report shows on a terminal, and otherwise.
inline constexpr int kTerminalTraceLines = 9;
inline constexpr int kTraceLines = 257;

// Returns the report's text: "Runtime error ", the number, " at $" and the
// first address in eight upper-case hex digits, CR LF; then one line of two
// spaces, "$" and eight hex digits per address, the first address included;
// then an empty line.
std::string RuntimeErrorReport(int number, const std::vector<unsigned long>& addresses);

// Returns the part of a captured call stack that the report shows: the first
// `captured` entries of `frames` from the one whose address is `failing` on
// (on 32-bit ARM, but for the Thumb bit); where none has it, the failing
// address alone, written into frames[0].
// `frames` must not be empty.
std::span<void*> TraceFrom(void* failing, std::span<void*> frames, size_t captured);

// Writes the report for `number` straight to standard output, bypassing the
// console stream, and ends the process with exit status `number`. The failing
// address is where RuntimeError was called from; the addresses after it are
// the return addresses of the calling routines within the executable, all as
// offsets from the executable's load address, so that `addr2line -e tesmirov`
// names their source lines. (On a web page they are the offsets of those calls
// in tesmirov.wasm.)
[[noreturn]] void RuntimeError(int number);
