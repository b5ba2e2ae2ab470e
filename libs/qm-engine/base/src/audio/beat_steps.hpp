// The local mean of a beat envelope, which the detector's novelty rises above.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace qm_engine::beats {

// For each index j of [first, last), the mean of envelope[max(j − radius, 0), min(j + radius, n))
// summed in floats; NaN for an empty window.
std::vector<float> moving_mean(std::span<const float> envelope, std::size_t radius,
                               std::size_t first, std::size_t last);

}  // namespace qm_engine::beats
