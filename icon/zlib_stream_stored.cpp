// Zlib streams in stored (uncompressed) deflate blocks, where there is no zlib.
#include <algorithm>
#include <cstdint>

#include "icon/zlib_stream.h"

namespace {

// A stored block holds at most this many bytes (its length is 16 bits).
constexpr size_t kStoredBlockBytes = 65535;

// Adler-32 of the bytes (RFC 1950, section 8).
uint32_t Adler32(std::string_view bytes) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1;
  uint32_t b = 0;
  for (const char byte : bytes) {
    a = (a + static_cast<uint8_t>(byte)) % kModulus;
    b = (b + a) % kModulus;
  }
  return b << 16 | a;
}

void AppendLittleEndian16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

}  // namespace

std::optional<std::string> ZlibStream(std::string_view bytes) {
  // Deflate with a 32 KiB window, the fastest level, header check bits making
  // the first two bytes a multiple of 31.
  std::string stream = "\x78\x01";
  size_t at = 0;
  do {
    const size_t length = std::min(kStoredBlockBytes, bytes.size() - at);
    const bool last = at + length == bytes.size();
    // BFINAL, then BTYPE 00 (stored); the rest of the byte pads the header to
    // a byte boundary, where the lengths start.
    stream.push_back(last ? '\x01' : '\x00');
    AppendLittleEndian16(stream, static_cast<uint32_t>(length));
    AppendLittleEndian16(stream, static_cast<uint32_t>(~length & 0xFFFF));
    stream.append(bytes.substr(at, length));
    at += length;
  } while (at < bytes.size());
  const uint32_t check = Adler32(bytes);
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<char>(check >> shift & 0xFF));
  return stream;
}
