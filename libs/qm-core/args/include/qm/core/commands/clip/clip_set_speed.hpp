// Arguments of the playback and picture-repair commands: speed, slow motion, stabilizing,
// lens correction and enhance.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_speed {

struct ClipSetSpeed {
  std::vector<ClipId> clip_ids{};
  float speed = 1;
  bool operator==(const ClipSetSpeed&) const = default;
};

struct ClipSetSlowMotion {
  std::vector<ClipId> clip_ids{};
  model::clip::SlowMotion slow_motion{};
  bool operator==(const ClipSetSlowMotion&) const = default;
};

struct ClipSetStabilize {
  std::vector<ClipId> clip_ids{};
  std::optional<float> strength{};  // none takes stabilizing off
  std::optional<model::clip::StabilizeMode> mode{};
  std::optional<model::clip::StabilizeTarget> target{};
  bool operator==(const ClipSetStabilize&) const = default;
};

struct ClipSetLensCorrection {
  std::vector<ClipId> clip_ids{};
  std::optional<float> amount{};  // none or 0 takes it off
  bool operator==(const ClipSetLensCorrection&) const = default;
};

struct ClipSetEnhance {
  std::vector<ClipId> clip_ids{};
  std::optional<float> amount{};  // none or 0 takes it off
  bool operator==(const ClipSetEnhance&) const = default;
};

const rec::RecordDesc& describe(const ClipSetSpeed*);
const rec::RecordDesc& describe(const ClipSetSlowMotion*);
const rec::RecordDesc& describe(const ClipSetStabilize*);
const rec::RecordDesc& describe(const ClipSetLensCorrection*);
const rec::RecordDesc& describe(const ClipSetEnhance*);

// The body (commands/clip/clip_set_speed_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetSpeed& args);

// The body (commands/clip/clip_set_speed_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetSlowMotion& args);

// The body (commands/clip/picture_corrections_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetStabilize& args);

// The body (commands/clip/picture_corrections_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetLensCorrection& args);

// The body (commands/clip/picture_corrections_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetEnhance& args);

}  // namespace qm_core::commands::clip::clip_set_speed
