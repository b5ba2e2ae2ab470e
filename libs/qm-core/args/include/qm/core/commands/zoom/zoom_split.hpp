// Arguments of `zoom_split`: a further step inside a zoom block.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::zoom::zoom_split {

struct ZoomSplit {
  ZoomId zoom_id{};
  std::optional<Time> at{};           // none: halfway through the zoom
  std::optional<float> target_x{};    // none: the zoom's
  std::optional<float> target_y{};
  std::optional<float> strength{};    // none: 0.5 more than the zoom's
  std::optional<model::zoom::ZoomMotion> motion{};  // none: slide
  bool operator==(const ZoomSplit&) const = default;
};

const rec::RecordDesc& describe(const ZoomSplit*);

// The body (commands/zoom/zoom_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ZoomSplit& args);

}  // namespace qm_core::commands::zoom::zoom_split
