// Zlib streams deflated by zlib.
#include <zlib.h>

#include "icon/zlib_stream.h"

std::optional<std::string> ZlibStream(std::string_view bytes) {
  uLongf size = compressBound(bytes.size());
  std::string stream(size, '\0');
  const int status =
      compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), Z_BEST_COMPRESSION);
  // compressBound leaves room for any input: only a lack of memory fails.
  if (status != Z_OK) return std::nullopt;
  stream.resize(size);
  return stream;
}
