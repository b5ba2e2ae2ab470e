// Arguments of the trim-tool commands: slip, roll, slide and set duration.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_edit_trim {

struct ClipSetDuration {
  std::vector<ClipId> clip_ids;
  Time duration{};
  bool operator==(const ClipSetDuration&) const = default;
};

// Either `by` (source µs, may be negative) or `source_in`.
struct ClipSlip {
  ClipId clip_id{};
  std::optional<Time> by;
  std::optional<Time> source_in;
  bool operator==(const ClipSlip&) const = default;
};

struct EditRoll {
  ClipId clip_id{};
  Time to{};
  bool operator==(const EditRoll&) const = default;
};

struct EditSlide {
  ClipId clip_id{};
  Time by{};
  bool operator==(const EditSlide&) const = default;
};

const rec::RecordDesc& describe(const ClipSetDuration*);
const rec::RecordDesc& describe(const ClipSlip*);
const rec::RecordDesc& describe(const EditRoll*);
const rec::RecordDesc& describe(const EditSlide*);

// The body (commands/clip/trims.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSlip& args);

// The body (commands/clip/trims.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetDuration& args);

// The body (commands/clip/trims.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const EditRoll& args);

// The body (commands/clip/trims.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const EditSlide& args);

}  // namespace qm_core::commands::clip::clip_edit_trim
