// Arguments of the stacking commands: moving clips' layers up or down the stack, and the
// explicit back-to-front order of the visual lanes.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_arrange {

enum class ArrangeTo : std::uint8_t { front, forward, backward, back };

struct ClipArrange {
  std::vector<ClipId> clip_ids;
  ArrangeTo to{};
  bool operator==(const ClipArrange&) const = default;
};

struct LaneStackSet {
  std::vector<model::timeline::LaneKey> order;  // back to front
  bool operator==(const LaneStackSet&) const = default;
};

const rec::EnumDesc& describe(const ArrangeTo*);
const rec::RecordDesc& describe(const ClipArrange*);
const rec::RecordDesc& describe(const LaneStackSet*);

// The body (commands/clip/arrange_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipArrange& args);

// The body (commands/clip/arrange_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneStackSet& args);

}  // namespace qm_core::commands::clip::clip_arrange
