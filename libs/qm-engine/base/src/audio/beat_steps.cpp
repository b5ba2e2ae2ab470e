/*
 * Averages a sliding window, summing each one afresh, so the cost grows with the range times the
 * radius.
 */
#include "audio/beat_steps.hpp"

#include <algorithm>
#include <limits>

namespace qm_engine::beats {

std::vector<float> moving_mean(std::span<const float> envelope, std::size_t radius,
                               std::size_t first, std::size_t last) {
  std::vector<float> out;
  out.reserve(last > first ? last - first : 0);
  for (std::size_t j = first; j < last; ++j) {
    const std::size_t a = j >= radius ? j - radius : 0, b = std::min(envelope.size(), j + radius);
    // Happens when radius is 0 or j lies at least radius past the envelope's end.
    if (a >= b) {
      out.push_back(std::numeric_limits<float>::quiet_NaN());
      continue;
    }
    float sum = 0;
    for (std::size_t k = a; k < b; ++k) sum += envelope[k];
    out.push_back(sum / static_cast<float>(b - a));
  }
  return out;
}

}  // namespace qm_engine::beats
