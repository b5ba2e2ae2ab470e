// Arguments of `clip_set_speed_curve`, with the curve as the command takes it.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/speed.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_speed_curve {

// A ready shape or points; the points win when both are given.
struct SpeedCurveInput {
  std::optional<model::speed_curve::SpeedPreset> preset{};
  std::optional<std::vector<model::speed_curve::SpeedPoint>> points{};

  // The curve to store: the points as a custom curve, else the preset's, checked (2 to 16
  // points, 0 to 1, in order, positive speeds, finite slopes) with unset slopes filled
  // (commands/src/commands/clip/speed_curve_input.cpp).
  std::expected<model::speed_curve::SpeedCurve, edit::CoreError> resolve() const;

  bool operator==(const SpeedCurveInput&) const = default;
};

struct ClipSetSpeedCurve {
  ClipId clip_id{};
  std::optional<SpeedCurveInput> curve{};  // none: one speed all the way
  bool operator==(const ClipSetSpeedCurve&) const = default;
};

const rec::RecordDesc& describe(const SpeedCurveInput*);
const rec::RecordDesc& describe(const ClipSetSpeedCurve*);

// The body (commands/clip/clip_set_speed_curve_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetSpeedCurve& args);

}  // namespace qm_core::commands::clip::clip_set_speed_curve
