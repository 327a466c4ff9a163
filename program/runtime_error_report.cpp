// The run-time error report's text, the same on every platform.
#include <cstdio>

#include "program/runtime_error.h"

std::string RuntimeErrorReport(int number, const std::vector<unsigned long>& addresses) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at $%08lX\r\n", number,
                addresses.empty() ? 0ul : addresses.front());
  std::string report = line;
  for (unsigned long address : addresses) {
    std::snprintf(line, sizeof line, "  $%08lX\r\n", address);
    report += line;
  }
  return report + "\r\n";
}
