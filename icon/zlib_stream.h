// Bytes as a zlib stream (RFC 1950), as PNG files hold their pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Returns `bytes` as one zlib stream. Built with zlib where CMake finds it
// (deflated at its best compression; nothing where zlib fails, for want of
// memory), and otherwise in stored blocks, which every inflater reads but
// which take as much room as the bytes themselves.
std::optional<std::string> ZlibStream(std::string_view bytes);
