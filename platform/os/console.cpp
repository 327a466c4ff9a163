// Standard output through a stream buffer of our own, so that a failed write
// is seen by the stream's status instead of being lost in a C library buffer.
#include "platform/os/console.h"

#include "platform/os/output_buffer.h"

std::ostream& ConsoleOutput() {
  static OutputBuffer buffer(WriteStandardOutput);
  static std::ostream stream(&buffer);
  return stream;
}
