// Command bodies of this module (see body.hpp): a layer's pivot, and the speed and speed curve
// of clips, which keep the footage they play and so change their length.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_pivot.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"

namespace qm_core::commands::clip::clip_set_pivot {
Result run(const Project& project, const ClipSetPivot& args);
}

namespace qm_core::commands::clip::clip_set_speed {
Result run(const Project& project, const ClipSetSpeed& args);
}

namespace qm_core::commands::clip::clip_set_speed_curve {
Result run(const Project& project, const ClipSetSpeedCurve& args);
}
