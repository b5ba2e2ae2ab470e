// Bodies of the edits that move clip edges while their neighbours stay in contact (roll,
// slide, set duration), show another part of the source (slip), trim one edge, and split.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_edit_trim.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"

namespace qm_core::commands::clip::clip_edit_trim {
Result run(const Project& project, const EditRoll& args);
Result run(const Project& project, const EditSlide& args);
Result run(const Project& project, const ClipSetDuration& args);
Result run(const Project& project, const ClipSlip& args);
}  // namespace qm_core::commands::clip::clip_edit_trim

namespace qm_core::commands::clip::clip_trim {
Result run(const Project& project, const ClipTrim& args);
}

namespace qm_core::commands::clip::clip_split {
Result run(const Project& project, const ClipSplit& args);
}
