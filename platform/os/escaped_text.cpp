// Outside text made safe to show on a terminal.
#include "platform/os/escaped_text.h"

#include <cstdio>

std::string Escaped(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\\') {
      shown += "\\\\";
    } else if (code >= 0x20 && code < 0x7f) {
      shown += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      shown += hex;
    }
  }
  return shown;
}
