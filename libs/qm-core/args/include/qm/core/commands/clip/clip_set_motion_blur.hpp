// Arguments of `clip_set_motion_blur`.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_motion_blur {

struct ClipSetMotionBlur {
  std::vector<ClipId> clip_ids{};
  std::optional<model::clip::ClipMotionBlur> motion_blur{};  // none: follow the project
  bool operator==(const ClipSetMotionBlur&) const = default;
};

const rec::RecordDesc& describe(const ClipSetMotionBlur*);

// The body (commands/clip/motion_blur_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetMotionBlur& args);

}  // namespace qm_core::commands::clip::clip_set_motion_blur
