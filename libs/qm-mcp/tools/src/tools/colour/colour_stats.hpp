// What the colour tools measure on pictures and the numbers they work out from it: the
// histograms of a clip's samples, the automatic grade, the white-balance solve, the curves that
// match one clip to another, and the scope numbers of a finished frame with the issues they show.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qm/core/logic/grade_bake.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "tools/findings/scope_stock.hpp"

namespace qm_mcp::color {

using Rgb = std::array<float, 3>;

struct ColorStats {
  std::array<std::array<std::uint32_t, 256>, 4> hist{};  // red, green, blue, luma
  std::uint64_t samples = 0;
  // Sums over near-neutral mid-tones and how many there were.
  std::array<double, 3> neutral_sum{};
  std::uint64_t neutral = 0;

  // One sample, nominally 0 to 1; values outside land in the end bins.
  void add_sample(Rgb rgb);
  // The level (bin / 255) of channel `c` (3: luma) at which the running count first reaches
  // max(1, ceil(q × samples)); 1 when it never does.
  float level(std::size_t c, float q) const;

  // Exposure, blacks, shadows, highlights, warmth and tint that bring the picture to a full
  // range without a cast; all 0 without samples.
  std::array<float, 6> auto_grade() const;
};

// The change of warmth and tint that makes a sampled colour neutral under a grade's tone values.
std::array<float, 2> white_balance_shift(Rgb sampled,
                                         const qm_core::logic::grade_bake::GradeSliders& tone);

// Red, green and blue curves that move the target's tones toward the reference's by `amount`
// (0 to 1); an empty list where the curve would stay on the identity.
std::array<std::vector<qm_core::model::clip::CurvePoint>, 3> match_curves(
    const ColorStats& target, const ColorStats& reference, float amount);

// The scope numbers of an 8-bit RGB frame (rows of width × 3 bytes).
findings::ScopeStats scope_frame(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                 std::uint32_t height);

struct TimedScope {
  double seconds = 0;
  findings::ScopeStats scope;
};
// What stands out across the frames, in words.
std::vector<std::string> scope_issues(std::span<const TimedScope> frames);

}  // namespace qm_mcp::color
