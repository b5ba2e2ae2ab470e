// Keyframe steps that commands apply to one copied clip. Steps cannot fail; the appliers check
// their arguments first.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "commands/clip/clip_ops.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {

using model::animation::AnimProp;
using model::animation::Keyframe;
using model::clip::Clip;

// One unlocked key, replacing any key of that property at exactly that time.
void add_keyframe(Clip& clip, AnimProp property, Time time, model::animation::Easing easing,
                  float value);
// The keys of that property at exactly that time.
void delete_keyframe(Clip& clip, AnimProp property, Time time);
// Every key, or only those named by `keys` (an empty list names none).
void lock_keyframes(Clip& clip, bool locked,
                    const std::optional<std::vector<clip::motion_tools::KeyRef>>& keys);

}  // namespace qm_core::commands::clip
