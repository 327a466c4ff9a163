// A PNG reader for 8-bit RGBA files, on zlib.
#include "tests/support/png_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Inflates a whole zlib stream; false where it is not one or has more after it.
bool Inflate(const std::string& stream, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes each row's filter (PNG section 9) on `data`, 4 bytes a pixel.
bool Unfilter(std::string& data, int width, int height, std::vector<uint8_t>& out) {
  const size_t stride = 4 * static_cast<size_t>(width);
  if (data.size() != (stride + 1) * height) return false;
  out.assign(stride * height, 0);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const int type = static_cast<uint8_t>(data[y * (stride + 1)]);
    for (size_t i = 0; i < stride; ++i) {
      const int raw = static_cast<uint8_t>(data[y * (stride + 1) + 1 + i]);
      const int a = i >= 4 ? out[y * stride + i - 4] : 0;
      const int b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const int c = i >= 4 && y > 0 ? out[(y - 1) * stride + i - 4] : 0;
      int predicted = 0;
      switch (type) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          return false;
      }
      out[y * stride + i] = static_cast<uint8_t>(raw + predicted);
    }
  }
  return true;
}

PngContents Damaged(std::string error) {
  PngContents png;
  png.error = std::move(error);
  return png;
}

}  // namespace

PngContents ReadPng(const std::string& bytes) {
  PngContents png;
  const std::string kSignature = "\x89PNG\r\n\x1a\n";
  if (bytes.compare(0, kSignature.size(), kSignature) != 0) return Damaged("no PNG signature");
  std::string header, compressed;
  size_t at = kSignature.size();
  while (png.chunks.empty() || png.chunks.back() != "IEND") {
    if (at + 12 > bytes.size()) return Damaged("the file ends inside a chunk");
    const uint32_t length = BigEndian32(bytes, at);
    if (length > bytes.size() - at - 12) return Damaged("a chunk runs past the end of the file");
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
    if (crc != BigEndian32(bytes, at + 8 + length))
      return Damaged("the CRC of chunk " + type + " is wrong");
    png.chunks.push_back(type);
    if (type == "IHDR") header = data;
    if (type == "IDAT") compressed += data;
    at += 12 + length;
  }
  if (at != bytes.size()) return Damaged("bytes after IEND");
  if (png.chunks.front() != "IHDR" || header.size() != 13) return Damaged("IHDR is not first");
  png.width = static_cast<int>(BigEndian32(header, 0));
  png.height = static_cast<int>(BigEndian32(header, 4));
  if (header.substr(8) != std::string("\x08\x06\x00\x00\x00", 5)) {
    return Damaged("not 8-bit RGBA, deflated, adaptively filtered and not interlaced");
  }
  std::string data;
  if (!Inflate(compressed, data)) return Damaged("IDAT is not one whole zlib stream");
  std::vector<uint8_t> samples;
  if (!Unfilter(data, png.width, png.height, samples))
    return Damaged("the rows are not as IHDR says");
  for (size_t i = 0; i < samples.size(); i += 4) {
    png.pixels.push_back({samples[i], samples[i + 1], samples[i + 2], samples[i + 3]});
  }
  return png;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}
