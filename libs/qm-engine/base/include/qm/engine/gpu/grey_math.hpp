#pragma once

// Two small numeric routines beside the GPU code: halving a grey picture (each coarser level of
// the flow pyramid) and the last step of a pivoted four-unknown solve (the stabiliser's fit).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::gpu {

// ⌊width / 2⌋ × ⌊height / 2⌋ means of 2 × 2 blocks; an odd last column or row is dropped.
// Empty when a side is below 2. `values` must hold width × height values (checked: a shorter
// list stops the program).
std::vector<float> halve_grey_picture(std::span<const float> values, std::uint32_t width,
                                      std::uint32_t height);

// x_k = m[p][4] / m[p][p] with p = pivots[k], in 64 bits, narrowed; the matrix is already
// eliminated. A pivot index of 4 or more stops the program; a zero pivot gives inf or NaN.
std::array<float, 4> solve_pivoted_4(const std::array<std::size_t, 4>& pivots,
                                     const std::array<std::array<double, 5>, 4>& matrix);

}  // namespace qm_engine::gpu
