// The boxes of a text's units as rectangles, and where each glyph stands within its unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::text {

// A unit's box as the rasteriser grows it from an empty box (x0 = y0 = the largest float,
// x1 = y1 = the most negative).
struct UnitBox {
  std::uint64_t unit = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Each grown box (x0 <= x1; an ungrown or NaN box is dropped) as (x, y, w, h) with x held at 0
// or more and the right edge at the width limit (none when the limit is NaN); h is not held.
// Its unit goes to `units` alongside: map[unit] with `use_map` where the map reaches it, else
// the unit itself.
void unit_rects(std::span<const UnitBox> boxes, float width_limit,
                std::span<const std::uint64_t> map, bool use_map,
                std::vector<std::array<float, 4>>& rects, std::vector<std::uint64_t>& units);

// For each glyph j of [first, first + count): how many glyphs k of the same key lie before it
// left to right (x_k < x_j, or the same x and k < j), over the first min(|xs|, |keys|) glyphs.
// A NaN position is before nothing and nothing is before it. Glyphs past the lists count 0.
std::vector<std::uint64_t> order_in_unit(std::span<const float> xs,
                                         std::span<const std::uint64_t> keys, std::size_t first,
                                         std::size_t count);

}  // namespace qm_engine::text
