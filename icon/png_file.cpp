// PNG files written chunk by chunk.
#include "icon/png_file.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "icon/zlib_stream.h"

namespace {

// CRC-32 as PNG computes it over a chunk's type and data (ISO 3309, the
// reflected polynomial 0xEDB88320).
uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes)
    crc = kTable[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(value >> shift & 0xFF));
}

// Appends a chunk: the length of its data, its type, the data and the CRC of
// type and data.
void AppendChunk(std::string& file, std::string_view type, std::string_view data) {
  AppendBigEndian32(file, static_cast<uint32_t>(data.size()));
  const size_t start = file.size();
  file.append(type);
  file.append(data);
  AppendBigEndian32(file, Crc32(std::string_view(file).substr(start)));
}

}  // namespace

std::optional<std::string> PngFile(const SquarePicture& picture) {
  const auto size = static_cast<uint32_t>(picture.size);
  std::string header;
  AppendBigEndian32(header, size);  // width
  AppendBigEndian32(header, size);  // height
  // Bit depth 8, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
  header.append({'\x08', '\x06', '\x00', '\x00', '\x00'});

  // Each row starts with its filter type, 0: the bytes as they are.
  std::string rows;
  rows.reserve((1 + 4 * static_cast<size_t>(size)) * size);
  for (size_t y = 0; y < size; ++y) {
    rows.push_back('\0');
    for (size_t x = 0; x < size; ++x) {
      const Rgba pixel = picture.pixels[y * size + x];
      rows.append({static_cast<char>(pixel.r), static_cast<char>(pixel.g),
                   static_cast<char>(pixel.b), static_cast<char>(pixel.a)});
    }
  }
  const std::optional<std::string> compressed = ZlibStream(rows);
  if (!compressed) return std::nullopt;

  std::string file = "\x89PNG\r\n\x1a\n";
  AppendChunk(file, "IHDR", header);
  AppendChunk(file, "sRGB", std::string_view("\0", 1));  // rendering intent: perceptual
  AppendChunk(file, "IDAT", *compressed);
  AppendChunk(file, "IEND", "");
  return file;
}
