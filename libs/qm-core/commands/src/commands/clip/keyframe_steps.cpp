/*
 * Edits the keyframe list of one clip in place, matching keys by property and exact time.
 */
#include "commands/clip/keyframe_steps.hpp"

#include <algorithm>
#include <utility>

#include "qm/core/logic/clip_queries.hpp"

namespace qm_core::commands::clip {

void add_keyframe(Clip& clip, AnimProp property, Time time, model::animation::Easing easing,
                  float value) {
  logic::set_keyframe(clip.keyframes, property, time, std::move(easing), value);
}

void delete_keyframe(Clip& clip, AnimProp property, Time time) {
  // Erases all matches, so duplicate keys go together, and does nothing when none match.
  std::erase_if(clip.keyframes,
                [&](const Keyframe& k) { return k.property == property && k.time == time; });
}

void lock_keyframes(Clip& clip, bool locked,
                    const std::optional<std::vector<clip::motion_tools::KeyRef>>& keys) {
  for (Keyframe& k : clip.keyframes) {
    // Starts true only when no list is given; otherwise a key needs a property and time match, and
    // unnamed keys keep their flag.
    bool named = !keys;
    if (keys)
      for (const auto& ref : *keys)
        named = named || (ref.property == k.property && ref.time == k.time);
    if (named) k.locked = locked;
  }
}

}  // namespace qm_core::commands::clip
