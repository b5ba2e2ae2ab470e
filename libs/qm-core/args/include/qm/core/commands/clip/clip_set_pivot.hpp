// Arguments of `clip_set_pivot`.
#pragma once

#include <array>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_set_pivot {

struct ClipSetPivot {
  ClipId clip_id{};
  std::array<float, 2> pivot{};  // across and down, 0–1 of the layer's box
  std::optional<Time> time{};    // timeline time the artwork keeps its place at; none: the start
  bool operator==(const ClipSetPivot&) const = default;
};

const rec::RecordDesc& describe(const ClipSetPivot*);

// The body (commands/clip/clip_set_pivot_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetPivot& args);

}  // namespace qm_core::commands::clip::clip_set_pivot
