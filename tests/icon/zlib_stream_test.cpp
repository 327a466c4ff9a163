// Zlib streams as ZlibStream makes them, inflated again by zlib; built once
// with the zlib variant and once with the stored blocks (ZLIB_STREAM_STORED).
#include "icon/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

std::string Bytes(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i * 31 % 251));
  return bytes;
}

TEST(ZlibStreamTest, InflatesToTheBytes) {
  // Around the 65535 bytes of a stored block.
  for (const size_t length : {0, 1, 1000, 65535, 65536, 65537, 3 * 65535 + 7}) {
    const std::string bytes = Bytes(length);
    const std::optional<std::string> stream = ZlibStream(bytes);
    ASSERT_TRUE(stream) << length;
    std::string inflated(length + 1, '\0');
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(stream->data()), stream->size()),
              Z_OK)
        << length;
    inflated.resize(size);
    EXPECT_EQ(inflated, bytes) << length;
    if (ZLIB_STREAM_STORED) {
      // The header, each block's 5 bytes before its bytes, and the checksum.
      const size_t blocks = length == 0 ? 1 : (length + 65534) / 65535;
      EXPECT_EQ(stream->size(), 2 + 5 * blocks + length + 4) << length;
    } else if (length >= 1000) {
      EXPECT_LT(stream->size(), length / 2) << length;  // the bytes repeat every 251
    }
  }
}

}  // namespace
