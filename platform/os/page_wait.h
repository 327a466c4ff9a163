// How the program waits for the page it runs on (the WebAssembly builds). In
// the threaded build the program has a thread of its own, a worker, and blocks
// on words of the memory it shares with the page's thread. In the
// single-thread build it runs on the page's own thread, which must go on
// serving the page meanwhile: each wait returns to the browser and the program
// resumes where it was once the wait is over.
#pragma once

#include <atomic>
#include <cstdint>

// Returns once the page has set `state` to a value other than 0 and woken
// the program (at once, where it already has).
void AwaitPage(const std::atomic<int32_t>& state);

// Returns after the page's monotonic clock has moved on by about
// `milliseconds`, possibly a little earlier.
void SleepOnPage(double milliseconds);

// Called between two columns of a frame: where the program runs on the page's
// thread, every so often it lets the page show what has been drawn. nullptr
// where the page shows it by itself.
extern void (*const kBetweenColumns)();
