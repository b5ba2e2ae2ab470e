// Arguments of `play_area_set` and `play_area_clear`: the loop and export range.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::timeline::play_area {

struct PlayAreaSet {
  Range range{};
  bool operator==(const PlayAreaSet&) const = default;
};

// No arguments: read from any object (its keys ignored) or an empty array, written as {}.
struct PlayAreaClear {
  bool operator==(const PlayAreaClear&) const = default;
};

const rec::RecordDesc& describe(const PlayAreaSet*);
const rec::RecordDesc& describe(const PlayAreaClear*);

// The body (commands/timeline/timeline_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const PlayAreaSet& args);

// The body (commands/timeline/timeline_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const PlayAreaClear& args);

}  // namespace qm_core::commands::timeline::play_area
