/*
 * Removes repeated keys from lists, copies keys with a time shift, and finds the earliest key on
 * the timeline. Both dedup functions keep the first of the equal keys. Key times are moved with
 * saturating arithmetic, so a result outside the range of Time stops at the limit instead of
 * wrapping.
 */
#include "qm/core/model/clip/key_lists.hpp"

#include <algorithm>

#include "qm/core/time/saturating.hpp"

namespace qm_core::model::clip {

using animation::Keyframe;

// std::unique compares neighbours only, so equal times must be adjacent, as in a sorted list: 0,
// 5, 5 becomes 0, 5, but 5, 0, 5 is left whole.
void dedup_path_keys_by_time(std::vector<PathKey>& keys) {
  keys.erase(
      std::unique(keys.begin(), keys.end(),
                  [](const PathKey& kept, const PathKey& next) { return kept.time == next.time; }),
      keys.end());
}

// `seen` outlives the call, so a key is also dropped when an earlier list passed with the same
// `seen` held its property and time.
void dedup_keyframes(std::vector<Keyframe>& keys, SeenKeys& seen) {
  std::erase_if(keys, [&](const Keyframe& k) {
    const std::pair pair{k.property, k.time};
    const bool repeated = std::find(seen.begin(), seen.end(), pair) != seen.end();
    seen.push_back(pair);
    return repeated;
  });
}

// Appends to `out` without clearing it. A key exactly at `t` is not copied; with t = 100 and shift
// = 40, a key at 150 is added at 110.
void keys_after_retimed(std::span<const Keyframe> keys, const Keyframe& reference, Time t,
                        Time shift, std::vector<Keyframe>& out) {
  for (const Keyframe& k : keys)
    if (k.property == reference.property && k.time > t) {
      Keyframe moved = k;
      moved.time = time::saturating_sub(k.time, shift);
      out.push_back(moved);
    }
}

Time earliest_key_time(std::span<const Keyframe> keys, Time base, const KeyFilter& filter,
                       Time initial) {
  Time best = initial;
  for (const Keyframe& k : keys) {
    if (filter.property && k.property != *filter.property) continue;
    // Both bounds are inclusive and apply to the key's own time, before `base` is added.
    if ((filter.lower && k.time < *filter.lower) || (filter.upper && k.time > *filter.upper))
      continue;
    best = std::min(best, time::saturating_add(base, k.time));
  }
  return best;
}

Time earliest_key_time_of_clips(std::span<const Clip> clips, std::span<const ClipId> chosen,
                                const KeyFilter& filter, const std::optional<GroupBase>& group,
                                Time initial) {
  Time best = initial;
  for (const Clip& c : clips) {
    if (std::find(chosen.begin(), chosen.end(), c.id) == chosen.end()) continue;
    // Passing `best` in as the initial value carries the minimum from list to list; if no key
    // matches, `initial` comes back unchanged.
    best = earliest_key_time(c.keyframes, c.start, filter, best);
    if (!group) continue;
    for (const GroupMotion& m : c.group_motions)
      if (m.group == group->group) best = earliest_key_time(m.keyframes, group->base, filter, best);
  }
  return best;
}

}  // namespace qm_core::model::clip
