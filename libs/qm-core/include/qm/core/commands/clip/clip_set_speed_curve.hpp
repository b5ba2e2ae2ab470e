// Arguments of `clip_set_speed_curve`, with the curve as the command takes it.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/speed.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_speed_curve {

// A ready shape or points; the points win when both are given.
struct SpeedCurveInput {
  std::optional<model::speed_curve::SpeedPreset> preset{};
  std::optional<std::vector<model::speed_curve::SpeedPoint>> points{};
  bool operator==(const SpeedCurveInput&) const = default;
};

struct ClipSetSpeedCurve {
  ClipId clip_id{};
  std::optional<SpeedCurveInput> curve{};  // none: one speed all the way
  bool operator==(const ClipSetSpeedCurve&) const = default;
};

const rec::RecordDesc& describe(const SpeedCurveInput*);
const rec::RecordDesc& describe(const ClipSetSpeedCurve*);

}  // namespace qm_core::commands::clip::clip_set_speed_curve
