// Arguments of `transition_effect_add`: an effect file's contents, added or replacing the one
// with the same id.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::transition::transition_effect_add {

struct TransitionEffectAdd {
  model::transition_effect::TransitionEffect effect{};
  bool operator==(const TransitionEffectAdd&) const = default;
};

const rec::RecordDesc& describe(const TransitionEffectAdd*);

// The body (commands/transition/transition_effect_add_body.cpp): the changes it makes, or why it
// refuses.
Result run(const Project& project, const TransitionEffectAdd& args);

}  // namespace qm_core::commands::transition::transition_effect_add
