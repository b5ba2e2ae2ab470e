// A clip's speed curve: speeds at points along the clip, and the ready shape it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::speed_curve {

enum class SpeedPreset : std::uint8_t {
  Montage,
  Hero,
  Bullet,
  JumpCut,
  FlashIn,
  FlashOut,
  Custom,
};

struct SpeedPoint {
  float at = 0;                // share of the clip's timeline length, 0 to 1
  float speed = 1;             // times the clip's own speed
  std::optional<float> slope;  // per whole clip; none: worked out so the curve stays smooth

  bool operator==(const SpeedPoint&) const = default;
};

struct SpeedCurve {
  std::vector<SpeedPoint> points;     // `at` running from 0 to 1
  std::optional<SpeedPreset> preset;  // a label only

  bool operator==(const SpeedCurve&) const = default;
};

const rec::EnumDesc& describe(const SpeedPreset*);
const rec::RecordDesc& describe(const SpeedPoint*);
const rec::RecordDesc& describe(const SpeedCurve*);

}  // namespace qm_core::model::speed_curve
