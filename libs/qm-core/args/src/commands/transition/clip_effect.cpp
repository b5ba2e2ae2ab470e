/*
 * Describes the commands that add, remove and edit a project's clip effects. Each has its own
 * `describe` overload, chosen by pointer type, and returns a static record, so the reference stays
 * valid after the call.
 */
#include "qm/core/commands/transition/clip_effect.hpp"

namespace qm_core::commands::transition::clip_effect {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipEffectAdd*) {
  using T = ClipEffectAdd;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect>("effect", rec::required, "The effect."),
  };
  // Adding is also how an effect is updated: the id inside the contents decides between a new
  // entry and a replacement, so there is no separate replace command.
  static constexpr rec::RecordDesc desc{
      "ClipEffectAdd", fields,
      "Adds a clip effect (an `.qmeffect` file's contents, `kind: clip`) to the project, or\n"
      "replaces the one with the same id. Checked first: a broken or newer file is refused\n"
      "with the reason. Effect layers play it (`effect_layer_add`).",
      "qm_core::commands::transition::clip_effect::ClipEffectAdd"};
  return desc;
}

const rec::RecordDesc& describe(const ClipEffectRemove*) {
  using T = ClipEffectRemove;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect_id>("effect_id", rec::required, "The effect."),
  };
  // Layers go together with the effect, so none is left naming an effect that the project no
  // longer has, and one undo brings both back.
  static constexpr rec::RecordDesc desc{
      "ClipEffectRemove", fields,
      "Removes a clip effect from the project, and the Effect layers that played it, as one\n"
      "undo step.",
      "qm_core::commands::transition::clip_effect::ClipEffectRemove"};
  return desc;
}

const rec::RecordDesc& describe(const ClipEffectEdit*) {
  using T = ClipEffectEdit;
  // The order of `ops` matters, as each pointer is read against the result of the operations
  // before it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect>("effect", rec::required, "The effect."),
      rec::field<&T::ops>("ops", rec::required, "Applied in order."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipEffectEdit", fields,
      "Edits a clip effect in the project with JSON-pointer operations (the Lab's diffs),\n"
      "checked after the edit, with exact undo.",
      "qm_core::commands::transition::clip_effect::ClipEffectEdit"};
  return desc;
}

}  // namespace qm_core::commands::transition::clip_effect
