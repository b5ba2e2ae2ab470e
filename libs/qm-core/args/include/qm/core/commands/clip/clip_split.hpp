// Arguments of `clip_split`.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_split {

struct ClipSplit {
  ClipId clip_id{};
  Time at{};
  std::optional<double> fraction{};  // instead of `at`: how far into the clip, 0–1
  bool linked = false;
  std::optional<std::vector<ClipId>> partners{};  // with `linked`; none: every linked clip
  bool operator==(const ClipSplit&) const = default;
};

const rec::RecordDesc& describe(const ClipSplit*);

// The body (commands/clip/trims.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSplit& args);

}  // namespace qm_core::commands::clip::clip_split
