#pragma once

// The dense optical flow of one frame pair and the flow plan of a video source, as the flow
// cache keeps them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qm_engine::flow {

// Flow both ways for one frame pair: per pixel four half floats (forward x, forward y, backward
// x, backward y) and two confidence bytes (forward, backward), rows top to bottom.
struct FlowField {
  std::vector<std::uint8_t> flow;        // w × h × 8 bytes
  std::vector<std::uint8_t> confidence;  // w × h × 2 bytes
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint64_t id = 0;
  std::array<float, 2> cover{1, 1};  // the share of the source the field covers
};

// The flow plan of one source.
struct Info {
  double frame_us = 0;
  std::uint32_t src_w = 0;
  std::uint32_t src_h = 0;
  std::uint32_t factor = 1;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  bool operator==(const Info&) const = default;
};

// A chunk's entries in pair order; chunk c holds the pairs (8c + i, 8c + i + 1).
using FlowChunk = std::vector<std::shared_ptr<const FlowField>>;
inline constexpr std::size_t kChunkPairs = 8;

// A fresh id for a field, shared by everything that makes fields; ids start at 1.
std::uint64_t next_field_id() noexcept;

}  // namespace qm_engine::flow
