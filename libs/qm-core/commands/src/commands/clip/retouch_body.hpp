// Retouch, the built-in clip effect that three sliders drive, over a given Retouch definition
// (the command looks up the project's own).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/transition/clip_effect.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/commands/transition/transition_effect_remove.hpp"
#include "qm/core/model/project/effects.hpp"

namespace qm_core::commands::clip::clip_effects {
// The same with the Retouch definition given; none answers that this build has no Retouch.
Result set_retouch(const Project& project, const ClipSetRetouch& args,
                   const model::project::ProjectEffect* retouch);
}  // namespace qm_core::commands::clip::clip_effects
