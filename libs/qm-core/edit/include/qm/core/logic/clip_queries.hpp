// Pure questions about clips that commands and the renderer share: whether a clip has an input
// recording, keyframe setting, and texts spread over a span. The recording under a layer is
// `Project::recording_under`; a clip's linked partners are `linked_clips_with_same_span`
// (trim_checks.hpp).
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// A focus layer: something records under it; another clip: its media has an input recording.
bool clip_has_recording(const model::project::Project& project, const model::clip::Clip& clip);

// Replaces the property's keyframe at `time` (or adds one, never locked), keeping the list
// sorted by time, then property.
void set_keyframe(std::vector<model::animation::Keyframe>& keyframes,
                  model::animation::AnimProp property, Time time, model::animation::Easing easing,
                  float value);

// Each text with its time: spread evenly over the first 80% of `total`.
std::vector<std::pair<std::string, Time>> spread_over_duration(std::span<const std::string> texts,
                                                               Time total);

}  // namespace qm_core::logic
