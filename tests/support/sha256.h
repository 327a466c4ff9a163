// SHA-256 of a byte string, for comparing whole frames with their reference
// digests on every platform the tests run on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Returns the digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);
