// RIFF chunks (animated WebP pictures, WAV sound) written into a growing byte buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::riff {

// The code as written from its four characters, first character in the lowest byte.
constexpr std::uint32_t fourcc(const char (&code)[5]) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// Appends the code, the payload's length (32-bit, least significant byte first), the payload
// and a zero byte when the length is odd. Payloads stay under 4 GiB.
void append_chunk(std::vector<std::uint8_t>& out, std::uint32_t code,
                  std::span<const std::uint8_t> payload);

}  // namespace qm_engine::riff
