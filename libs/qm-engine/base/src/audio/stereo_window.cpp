/*
 * Copies a range of stereo frames between two given runs of samples, with silence for frames past
 * the buffer's end.
 */
#include "audio/stereo_window.hpp"

namespace qm_engine::stretch {

std::vector<float> stereo_window(std::span<const float> buffer, std::size_t start,
                                 std::size_t first, std::size_t last, std::span<const float> before,
                                 std::span<const float> after) {
  std::vector<float> out;
  // The test keeps the unsigned subtraction from wrapping when the range is empty or reversed.
  out.reserve(before.size() + 2 * (last > first ? last - first : 0) + after.size());
  out.insert(out.end(), before.begin(), before.end());
  // Whole frames only: an odd last sample is never read.
  const std::size_t frames = buffer.size() / 2;
  for (std::size_t m = first; m < last; ++m) {
    const std::size_t w = m + start;
    out.push_back(w < frames ? buffer[2 * w] : 0.0f);
    out.push_back(w < frames ? buffer[2 * w + 1] : 0.0f);
  }
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

}  // namespace qm_engine::stretch
