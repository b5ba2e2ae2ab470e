// Arguments of `transition_effect_remove`.
#pragma once

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::transition::transition_effect_remove {

struct TransitionEffectRemove {
  EffectId effect_id{};
  bool operator==(const TransitionEffectRemove&) const = default;
};

const rec::RecordDesc& describe(const TransitionEffectRemove*);

}  // namespace qm_core::commands::transition::transition_effect_remove
