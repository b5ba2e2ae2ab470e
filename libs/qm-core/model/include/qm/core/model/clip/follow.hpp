// What a layer follows in a video under it. Only the set-up: the motion itself lives in the
// layer's keys, which the tracker writes.
#pragma once

#include <array>

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::follow {

struct Follow {
  ClipId target;
  std::array<float, 4> region{};  // x, y, width, height in the target's own picture, 0 to 1
  Time at{};                      // when the box was drawn, from the target clip's start
  bool size = true;               // grows and shrinks with the target
  bool turn = false;              // turns with the target
  float smooth = 0.2f;            // 0 as tracked, 1 very smooth

  bool operator==(const Follow&) const = default;
};

const rec::RecordDesc& describe(const Follow*);

}  // namespace qm_core::model::follow
