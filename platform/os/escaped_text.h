// Text from outside the program (an argument, an environment variable) as it
// may be shown on a terminal.
#pragma once

#include <string>
#include <string_view>

// `text` with printable ASCII as it is, a backslash doubled and every other
// byte (control characters, C1 controls and anything else outside ASCII) as
// \xHH, so that no value can start another line or send the terminal a
// command.
std::string Escaped(std::string_view text);
