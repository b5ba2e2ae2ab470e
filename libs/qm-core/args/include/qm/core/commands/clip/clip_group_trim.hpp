// Arguments of clip_group_trim: a group's length set by moving one of its edges.
#pragma once

#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_group_trim {

struct ClipGroupTrim {
  GroupId group_id{};
  clip_trim::TrimEdge edge{};
  Time to{};  // timeline time of that edge
  bool operator==(const ClipGroupTrim&) const = default;
};

const rec::RecordDesc& describe(const ClipGroupTrim*);

// The body (commands/clip/group_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupTrim& args);

}  // namespace qm_core::commands::clip::clip_group_trim
