// What other programs read of a Rive character file (".riv") without the tool server: how many
// artboards and state-machine inputs it has, or why it can't be read.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace qm_mcp::rive {

struct RiveCounts {
  std::uint16_t artboards = 0;
  std::uint16_t inputs = 0;  // over every state machine of every artboard, bound ones included
  bool operator==(const RiveCounts&) const = default;
};
// The counts (each held at 65,535 at most), the reader's error text, or "This .riv file has no
// artboards.".
std::expected<RiveCounts, std::string> rive_counts(std::span<const std::uint8_t> bytes);

}  // namespace qm_mcp::rive
