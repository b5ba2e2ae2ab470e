/*
 * Small helpers for clips, keyframes and timed texts: whether a clip has recorded input behind it,
 * how a keyframe is put into a list, and when each of several texts starts. Only the keyframe
 * helper changes what it is given.
 */
#include "qm/core/logic/clip_queries.hpp"

#include <algorithm>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

bool clip_has_recording(const model::project::Project& project, const model::clip::Clip& clip) {
  // A focus layer takes its answer from the recording under it, not from media of its own.
  if (clip.content && std::holds_alternative<model::clip::ClipContent::FocusLayer>(*clip.content))
    return project.recording_under(clip) != nullptr;
  if (!clip.media_id) return false;
  for (const auto& m : project.media)
    if (m.id == *clip.media_id) return m.input.has_value();
  return false;
}

// Erasing before adding leaves one keyframe for this property at this time, so setting it again
// replaces the value and easing.
void set_keyframe(std::vector<model::animation::Keyframe>& keyframes,
                  model::animation::AnimProp property, Time time, model::animation::Easing easing,
                  float value) {
  std::erase_if(keyframes, [&](const model::animation::Keyframe& k) {
    return k.property == property && k.time == time;
  });
  keyframes.push_back(model::animation::Keyframe{property, time, value, std::move(easing), false});
  std::stable_sort(keyframes.begin(), keyframes.end(), [](const auto& a, const auto& b) {
    // Time orders first and property breaks ties, so keyframes of several properties at one time
    // keep a fixed order.
    if (a.time != b.time) return a.time < b.time;
    return a.property < b.property;
  });
}

std::vector<std::pair<std::string, Time>> spread_over_duration(std::span<const std::string> texts,
                                                               Time total) {
  // 80% of the total without overflowing the multiplication.
  const std::int64_t span = total.us / 10 * 8 + (total.us % 10) * 8 / 10;
  const std::int64_t n = static_cast<std::int64_t>(std::max<std::size_t>(texts.size(), 1));
  std::vector<std::pair<std::string, Time>> out;
  out.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Text i starts at i/n of the span: four texts over 10000000 start at 0, 2000000, 4000000 and
    // 6000000. The product is taken in 128 bits because it can exceed 64.
    const auto at = static_cast<std::int64_t>(static_cast<__int128>(i) * span / n);
    out.emplace_back(texts[i], Time{at});
  }
  return out;
}

}  // namespace qm_core::logic
