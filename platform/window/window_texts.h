// What the user reads of the window, the same on every system: its title, the
// failure texts and the caption of the message box that shows them.
#pragma once

// The window's title, whichever display shows it.
inline constexpr char kWindowTitle[] = "Graph window application";

// What the user is told when the window cannot be made: where its class
// cannot be registered (Win32 alone has one), and where the window itself
// cannot be made.
inline constexpr char kRegistrationFailed[] = "Window registration failed";
inline constexpr char kCreationFailed[] = "Window creation failed";

// The cause noted where a thread the window needs cannot be started: the
// user's limit of processes and threads is reached, or there is no room for
// its stack.
inline constexpr char kNoThreadLeft[] =
    "too few threads or too little memory left: the window's thread cannot be "
    "started";

// What a message box shows when its owner gives no caption.
inline constexpr char kDefaultCaption[] = "Error";
