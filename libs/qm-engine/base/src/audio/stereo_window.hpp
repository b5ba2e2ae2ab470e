// A run of stereo frames read out of a buffer for the time stretcher.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace qm_engine::stretch {

// `before`, then the pairs of the interleaved stereo buffer at frames start + m for m in
// [first, last) (a frame past the buffer's end reads as two zeros), then `after`.
std::vector<float> stereo_window(std::span<const float> buffer, std::size_t start,
                                 std::size_t first, std::size_t last,
                                 std::span<const float> before = {},
                                 std::span<const float> after = {});

}  // namespace qm_engine::stretch
