// Arguments of clip_move: clips moved in time, and optionally to another lane or track.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_move {

struct ClipMove {
  std::vector<ClipId> clip_ids;
  Time delta{};           // negative is earlier
  std::optional<Time> to;  // instead of `delta`: where the earliest starts
  std::optional<std::uint16_t> lane_index;
  std::optional<model::clip::TrackKind> track;
  bool operator==(const ClipMove&) const = default;
};

const rec::RecordDesc& describe(const ClipMove*);

// The body (commands/clip/moves.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipMove& args);

}  // namespace qm_core::commands::clip::clip_move
