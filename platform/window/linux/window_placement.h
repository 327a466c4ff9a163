// How long a new window waits to be placed where something else places it
// after it is made: an X window manager (through SDL) or a Wayland compositor.
// Internal to the window's files.
#pragma once

#include <chrono>

// How long the window manager or compositor gets to place (maximize) the new
// window, and how long a size it chose must then stay put to count as final
// where it does not say that the size is fixed.
inline constexpr std::chrono::milliseconds kPlaceTimeout{3000};
inline constexpr std::chrono::milliseconds kSizeSettled{150};
