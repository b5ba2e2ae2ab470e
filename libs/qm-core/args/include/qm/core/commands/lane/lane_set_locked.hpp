// Arguments of `lane_set_locked`.
#pragma once

#include <cstdint>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::lane::lane_set_locked {

struct LaneSetLocked {
  model::clip::TrackKind track = model::clip::TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool locked = false;
  bool operator==(const LaneSetLocked&) const = default;
};

const rec::RecordDesc& describe(const LaneSetLocked*);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetLocked& args);

}  // namespace qm_core::commands::lane::lane_set_locked
