/*
 * Describes the command that adds a transition effect to the project, or replaces the one with the
 * same id.
 */
#include "qm/core/commands/transition/transition_effect_add.hpp"

namespace qm_core::commands::transition::transition_effect_add {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const TransitionEffectAdd*) {
  using T = TransitionEffectAdd;
  // `effect` takes the file's contents rather than a path or an id. Adding alone changes no cut; a
  // clip plays the effect once `clip_set_transition` names it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect>("effect", rec::required, "The effect."),
  };
  static constexpr rec::RecordDesc desc{
      "TransitionEffectAdd", fields,
      "Adds a Rovuzedira Vir effect (an `.qmtransition` file's contents) to the project,\n"
      "or replaces the one with the same id. The effect is checked first: a broken or\n"
      "newer file is refused with the reason. Clips play it through\n"
      "`clip_set_transition {effect}`.",
      "qm_core::commands::transition::transition_effect_add::TransitionEffectAdd"};
  return desc;
}

}  // namespace qm_core::commands::transition::transition_effect_add
