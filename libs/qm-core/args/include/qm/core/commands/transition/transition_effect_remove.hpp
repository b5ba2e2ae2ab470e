// Arguments of `transition_effect_remove`.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::transition::transition_effect_remove {

struct TransitionEffectRemove {
  EffectId effect_id{};
  bool operator==(const TransitionEffectRemove&) const = default;
};

const rec::RecordDesc& describe(const TransitionEffectRemove*);

// The body (commands/transition/transition_effect_remove_body.cpp): the changes it makes, or why it
// refuses.
Result run(const Project& project, const TransitionEffectRemove& args);

}  // namespace qm_core::commands::transition::transition_effect_remove
