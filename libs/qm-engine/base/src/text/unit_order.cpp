/*
 * Turns the boxes of a text's units into rectangles held to the width limit, and ranks glyphs from
 * left to right within their key. The two functions share no state and work only on what the
 * caller passes in.
 */
#include "text/unit_order.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::text {

void unit_rects(std::span<const UnitBox> boxes, float width_limit,
                std::span<const std::uint64_t> map, bool use_map,
                std::vector<std::array<float, 4>>& rects, std::vector<std::uint64_t>& units) {
  for (const UnitBox& b : boxes) {
    if (!(b.x0 <= b.x1)) continue;
    const std::uint64_t unit = use_map && b.unit < map.size() ? map[b.unit] : b.unit;
    const float x = std::max(b.x0, 0.0f);
    const float right = std::isnan(width_limit) || b.x1 < width_limit ? b.x1 : width_limit;
    // A box wholly past the limit stays in the list with no width: x0 = 120 and x1 = 150 at limit
    // 100 give right = 100 and width 0.
    rects.push_back({x, b.y0, std::max(right - x, 0.0f), b.y1 - b.y0});
    units.push_back(unit);
  }
}

std::vector<std::uint64_t> order_in_unit(std::span<const float> xs,
                                         std::span<const std::uint64_t> keys, std::size_t first,
                                         std::size_t count) {
  const std::size_t n = std::min(xs.size(), keys.size());
  std::vector<std::uint64_t> out(count, 0);
  for (std::size_t at = 0; at < count; ++at) {
    const std::size_t j = first + at;
    if (j >= n) continue;
    std::uint64_t before = 0;
    // Counting needs no sorted input: xs of 5, 2, 5 under one key give 1, 0, 2, the index settling
    // the tie.
    for (std::size_t k = 0; k < n; ++k)
      if (k != j && keys[k] == keys[j] && (xs[j] > xs[k] || (xs[j] == xs[k] && k < j))) ++before;
    out[at] = before;
  }
  return out;
}

}  // namespace qm_engine::text
