/*
 * Matches clips by counting instead of by id. The like clips ahead of position `n` in the first
 * list tell how many like clips to pass over in the second, and the next one is the counterpart.
 */
#include "logic/clip_counterpart.hpp"

#include <algorithm>
#include <variant>

namespace qm_core::logic {

namespace {

using model::clip::Clip;

bool peer_of(const Clip& clip, const Clip& other) {
  // Both clips must agree on having a flex place before the slots are compared, since the next
  // line dereferences both.
  if (other.track != clip.track || other.flex.has_value() != clip.flex.has_value()) return false;
  return !clip.flex || other.flex->slot == clip.flex->slot;
}

}  // namespace

std::optional<Counterpart> clip_counterpart(std::span<const Clip> from, std::span<const Clip> to,
                                            std::size_t n, const Clip& clip) {
  const auto before = from.first(std::min(n, from.size()));
  auto skip =
      std::count_if(before.begin(), before.end(), [&](const Clip& c) { return peer_of(clip, c); });
  for (const Clip& c : to) {
    if (!peer_of(clip, c)) continue;
    // With two like clips counted, the first two here are passed over and the third is returned.
    if (skip-- > 0) continue;
    return Counterpart{
        clip.content && std::holds_alternative<model::clip::TextContent>(*clip.content),
        clip.resting_position(), c.resting_position()};
  }
  return std::nullopt;
}

}  // namespace qm_core::logic
