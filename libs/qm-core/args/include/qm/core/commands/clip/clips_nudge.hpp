// Arguments of `clips_nudge`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clips_nudge {

struct ClipsNudge {
  std::vector<ClipId> clip_ids{};
  float dx = 0;  // share of the canvas width
  float dy = 0;  // share of the canvas height
  bool operator==(const ClipsNudge&) const = default;
};

const rec::RecordDesc& describe(const ClipsNudge*);

// The body (commands/clip/clips_nudge_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipsNudge& args);

}  // namespace qm_core::commands::clip::clips_nudge
