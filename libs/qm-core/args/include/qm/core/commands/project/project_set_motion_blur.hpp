// Arguments of `project_set_motion_blur`: only the parts given change.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_motion_blur {

struct ProjectSetMotionBlur {
  std::optional<bool> on{};
  std::optional<std::uint16_t> shutter_deg{};  // 0–360
  std::optional<bool> frame_blend{};
  bool operator==(const ProjectSetMotionBlur&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetMotionBlur*);

// The body (commands/project/project_set_motion_blur_body.cpp): the changes it makes, or why it
// refuses.
Result run(const Project& project, const ProjectSetMotionBlur& args);

}  // namespace qm_core::commands::project::project_set_motion_blur
