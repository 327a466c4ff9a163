// The pace at which the window shows new pixels, on every system. Internal to
// the window's files.
#pragma once

#include <chrono>

// About one display refresh: while pixels arrive, what changed is presented
// once per interval.
inline constexpr std::chrono::milliseconds kPresentInterval{16};

// Whether presenting goes on after a present that took the surface's pending
// flag (`was_pending`) and found `changed` columns (or still owed some). Once
// a present finds nothing new, the window thread sleeps until an event or the
// next pixel wakes it. A pixel stored just as the present took the flag may
// have found it still set and not woken the thread: so presenting stops only
// at a present that found the flag clear, one interval after the last one
// that found it set.
constexpr bool KeepPresenting(bool was_pending, bool changed) { return was_pending || changed; }
