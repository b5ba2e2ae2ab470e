// Arguments of the commands that add, edit and remove clip effects of the project. They are
// stored as effect records of kind `clip`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::transition::clip_effect {

using transition_effect_edit::EffectEditOp;

struct ClipEffectAdd {
  model::transition_effect::TransitionEffect effect{};
  bool operator==(const ClipEffectAdd&) const = default;
};

struct ClipEffectRemove {
  EffectId effect_id{};
  bool operator==(const ClipEffectRemove&) const = default;
};

struct ClipEffectEdit {
  EffectId effect{};
  std::vector<EffectEditOp> ops{};  // applied in order
  bool operator==(const ClipEffectEdit&) const = default;
};

const rec::RecordDesc& describe(const ClipEffectAdd*);
const rec::RecordDesc& describe(const ClipEffectRemove*);
const rec::RecordDesc& describe(const ClipEffectEdit*);

// The body (commands/transition/clip_effect_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipEffectAdd& args);

// The body (commands/transition/clip_effect_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipEffectRemove& args);

// The body (commands/transition/clip_effect_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipEffectEdit& args);

}  // namespace qm_core::commands::transition::clip_effect
