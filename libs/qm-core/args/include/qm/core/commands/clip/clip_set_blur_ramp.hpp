// Arguments of clip_set_blur_ramp: a blur that grows across a layer set, changed or removed.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/blur.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_blur_ramp {

// Each setting left out keeps its value; a new ramp starts from the ramp's defaults.
struct ClipSetBlurRamp {
  std::vector<ClipId> clip_ids;
  std::optional<float> amount;
  std::optional<float> start;
  std::optional<float> end;
  std::optional<model::blur_ramp::BlurRampDirection> direction;
  std::optional<float> angle;
  std::optional<model::blur_ramp::BlurRampFalloff> falloff;
  bool remove = false;
  bool operator==(const ClipSetBlurRamp&) const = default;
};

const rec::RecordDesc& describe(const ClipSetBlurRamp*);

// The body (commands/clip/clip_set_blur_ramp_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetBlurRamp& args);

}  // namespace qm_core::commands::clip::clip_set_blur_ramp
