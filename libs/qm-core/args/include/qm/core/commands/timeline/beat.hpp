// Arguments of `timeline_set_beat`.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::timeline::beat {

using model::timeline::TimelineBeat;

struct TimelineSetBeat {
  std::optional<TimelineBeat> beat{};  // none clears it
  bool operator==(const TimelineSetBeat&) const = default;
};

const rec::RecordDesc& describe(const TimelineSetBeat*);

// The body (commands/timeline/timeline_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const TimelineSetBeat& args);

}  // namespace qm_core::commands::timeline::beat
