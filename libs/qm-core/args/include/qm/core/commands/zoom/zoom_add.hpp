// Arguments of `zoom_add`: a zoom block, possibly in steps.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::zoom::zoom_add {

// One step of a stepped zoom: from `at` the camera moves on to a new framing.
struct ZoomStep {
  Time at{};
  float target_x = 0;
  float target_y = 0;
  std::optional<float> strength{};                   // none: the step before's
  std::optional<model::zoom::ZoomMotion> motion{};  // none: slide
  bool operator==(const ZoomStep&) const = default;
};

struct ZoomAdd {
  Range range{};
  float target_x = 0.5f;
  float target_y = 0.5f;
  float strength = 1.8f;
  bool follow_cursor = false;
  model::zoom::ZoomMotion motion = model::zoom::ZoomMotion::cinematic;
  std::optional<float> entry{};  // seconds; none: the motion's own
  std::optional<float> exit{};   // seconds; none: the motion's own
  std::vector<ZoomStep> steps{};
  bool operator==(const ZoomAdd&) const = default;
};

const rec::RecordDesc& describe(const ZoomStep*);
const rec::RecordDesc& describe(const ZoomAdd*);

// The body (commands/zoom/zoom_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ZoomAdd& args);

}  // namespace qm_core::commands::zoom::zoom_add
