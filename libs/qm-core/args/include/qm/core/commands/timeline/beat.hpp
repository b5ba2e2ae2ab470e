// Arguments of `timeline_set_beat`.
#pragma once

#include <optional>

#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::timeline::beat {

using model::timeline::TimelineBeat;

struct TimelineSetBeat {
  std::optional<TimelineBeat> beat{};  // none clears it
  bool operator==(const TimelineSetBeat&) const = default;
};

const rec::RecordDesc& describe(const TimelineSetBeat*);

}  // namespace qm_core::commands::timeline::beat
