/*
 * Describes the command that removes an effect from the project along with whatever played it.
 */
#include "qm/core/commands/transition/transition_effect_remove.hpp"

namespace qm_core::commands::transition::transition_effect_remove {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const TransitionEffectRemove*) {
  using T = TransitionEffectRemove;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect_id>("effect_id", rec::required, "The effect."),
  };
  // What goes along depends on the kind of effect: transitions for one kind, whole Effect layers
  // for the other. The cuts themselves stay, as plain cuts.
  static constexpr rec::RecordDesc desc{
      "TransitionEffectRemove", fields,
      "Removes a Rovuzedira Vir effect from the project, and the transitions that played\n"
      "it (those cuts become plain cuts: no look is put in its place), or the Effect layers\n"
      "that played it, for a clip effect.",
      "qm_core::commands::transition::transition_effect_remove::TransitionEffectRemove"};
  return desc;
}

}  // namespace qm_core::commands::transition::transition_effect_remove
