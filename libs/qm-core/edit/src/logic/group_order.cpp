/*
 * Orders two sets of clips by the highest stack position among their members' lanes, the higher
 * set first.
 */
#include "qm/core/logic/group_order.hpp"

#include <cstddef>
#include <optional>

#include "qm/core/logic/place.hpp"

namespace qm_core::logic {

using model::clip::Clip;
using model::timeline::LaneKey;

bool groups_by_top_lane(std::span<const LaneKey> stack, std::span<const Clip* const> a,
                        std::span<const Clip* const> b) {
  auto top = [&](std::span<const Clip* const> members) {
    std::optional<std::size_t> best;
    for (const Clip* c : members)
      if (auto pos = lane_position(stack, *c); pos && (!best || *pos > *best)) best = pos;
    return best;
  };
  const std::optional<std::size_t> ta = top(a), tb = top(b);
  // A set without a stacked lane comes last; two such sets, or equal tops, give false both ways.
  if (ta && !tb) return true;
  return ta && tb && *tb < *ta;
}

}  // namespace qm_core::logic
