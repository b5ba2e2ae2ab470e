/*
 * Puts faded, frozen copies of one keyframed clip next to it in the timeline. add_ghost_clips
 * finds the clip by id and has ghost_clip make a copy for each key with a positive weight, holding
 * the animated values of that key's time. Nothing is added when the clip is missing, masked or
 * without keyframes.
 */
#include "qm/engine/preview/ghosts.hpp"

#include <algorithm>
#include <ranges>

#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_engine::preview {

namespace clip = qm_core::model::clip;
namespace animation = qm_core::model::animation;

clip::Clip ghost_clip(const clip::Clip& source, const GhostKey& key) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
  const std::int64_t at =
      std::clamp<std::int64_t>(key.time_us, 0, std::max<std::int64_t>(source.duration.us, 0));
  const float weight = std::clamp(key.weight, 0.0f, 1.0f);
  std::vector<animation::AnimProp> props;
  for (const auto& k : source.keyframes)
    if (std::ranges::find(props, k.property) == props.end()) props.push_back(k.property);

  clip::Clip copy = source;
  copy.id = qm_core::ClipId::random();
  copy.keyframes.clear();
  bool keyed_opacity = false;
  for (const auto prop : props) {
    const auto v = clip::keyed_value_at(source.keyframes, prop, qm_core::Time{at}, 0.0f);
    if (!v.keyed) continue;
    animation::Keyframe k;
    k.property = prop;
    // A single keyframe at the start replaces the whole animation of this property.
    k.time = qm_core::Time{0};
    k.value = v.value;
    k.easing = animation::Easing{animation::easing::EaseInOut{}};
    k.locked = false;
    if (prop == animation::AnimProp::Opacity) {
      // The weight is applied once, here or to the transform below: keyed opacity 0.8 at weight
      // 0.5 gives 0.4.
      k.value *= weight;
      keyed_opacity = true;
    }
    copy.keyframes.push_back(k);
  }
  if (!keyed_opacity) copy.transform.opacity *= weight;
  copy.muted = true;
  copy.volume = 0;
  copy.group = std::nullopt;
  copy.link.reset();
  copy.transition_in = std::nullopt;
  copy.label.reset();
  return copy;
}

void add_ghost_clips(qm_core::model::project::Project& project, const GhostSet& ghosts) {
  auto& clips = project.timeline.clips;
  const auto it =
      std::ranges::find_if(clips, [&](const clip::Clip& c) { return c.id == ghosts.clip; });
  if (it == clips.end() || it->mask || it->keyframes.empty()) return;
  // Collected apart, because inserting into clips while looping would invalidate the iterator.
  std::vector<clip::Clip> made;
  // The limit counts keys before the weight test, so keys of weight 0 use up places too.
  const auto keys = ghosts.keys | std::views::take(max_ghosts);
  for (const auto& key : keys)
    if (key.weight > 0) made.push_back(ghost_clip(*it, key));
  if (made.empty()) return;
  const auto at = it->track == clip::TrackKind::Screen ? std::next(it) : it;
  clips.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

}  // namespace qm_engine::preview
