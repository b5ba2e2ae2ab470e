/*
 * Appends one RIFF chunk: code and payload length, low byte first, then the payload.
 */
#include "qm/engine/picture/riff.hpp"

namespace qm_engine::riff {

void append_chunk(std::vector<std::uint8_t>& out, std::uint32_t code,
                  std::span<const std::uint8_t> payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(code >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), payload.begin(), payload.end());
  // Chunks are padded to even length, but the stored length leaves the padding out: 5 bytes store
  // 5 and take 6.
  if (length % 2) out.push_back(0);
}

}  // namespace qm_engine::riff
