// How the window thread is woken, on every system: each back end sets the way
// its sleep is broken (an eventfd beside the display's connection, an event of
// SDL's, a message to the window), and the program's thread wakes it through
// that. Internal to the window's files.
#pragma once

#include <functional>

// How the window thread is woken, or nullptr while it cannot be. Set on the
// window thread, around the display's life.
void SetWaker(std::function<void()> waker);

// Wakes the window thread, from the program's thread: when the first pixel
// after a present arrives, and when the program closes the window.
void WakeWindowThread();
