// Arguments of `timeline_remove_gaps`.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::timeline::remove_gaps {

struct TimelineRemoveGaps {
  model::clip::TrackKind track = model::clip::TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool with_linked = false;
  std::vector<model::clip::TrackKind> follow{};  // takes effect with `with_linked`
  std::vector<ClipId> clip_ids{};                // empty: the whole lane, from 0
  bool operator==(const TimelineRemoveGaps&) const = default;
};

const rec::RecordDesc& describe(const TimelineRemoveGaps*);

// The body (commands/timeline/remove_gaps_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const TimelineRemoveGaps& args);

}  // namespace qm_core::commands::timeline::remove_gaps
