// Command bodies of this module (see body.hpp): caption_add and caption_edit put one caption on
// the timeline and change it; captions_restyle and captions_retime work on many at once.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"

namespace qm_core::commands::captions::caption_add {
Result run(const Project& project, const CaptionAdd& args);
Result run(const Project& project, const CaptionsRestyle& args);
}  // namespace qm_core::commands::captions::caption_add

namespace qm_core::commands::captions::caption_edit {
Result run(const Project& project, const CaptionEdit& args);
Result run(const Project& project, const CaptionsRetime& args);
}  // namespace qm_core::commands::captions::caption_edit
