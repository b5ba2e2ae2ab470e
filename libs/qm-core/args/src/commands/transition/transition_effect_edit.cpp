/*
 * Describes the command that edits an effect in place, together with the small operation language
 * it takes. Four operation records are joined by the `EffectEditOp` variant, which tells them
 * apart by the `op` key, and `TransitionEffectEdit` takes a list of them. The records carry no
 * description of their own, because the texts for readers sit with the variant's alternatives.
 */
#include "qm/core/commands/transition/transition_effect_edit.hpp"

namespace qm_core::commands::transition::transition_effect_edit {

namespace rec = qm_core::rec;

namespace effect_edit_op {

// Both keys are required, so clearing something is the job of `remove` rather than of a `set`
// without a value.
const rec::RecordDesc& describe(const Set*) {
  using T = Set;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "Where."),
      rec::field<&T::value>("value", rec::required, "The new value."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectEditOp::Set",
      fields,
      {},
      "qm_core::commands::transition::transition_effect_edit::EffectEditOp::Set",
      rec::record_variant};
  return desc;
}

// Has the same keys as `Set`, so the shape alone can't tell them apart; only the `op` tag does. On
// a list index `set` replaces the item, while this puts a new one there.
const rec::RecordDesc& describe(const Insert*) {
  using T = Insert;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "Where."),
      rec::field<&T::value>("value", rec::required, "What."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectEditOp::Insert",
      fields,
      {},
      "qm_core::commands::transition::transition_effect_edit::EffectEditOp::Insert",
      rec::record_variant};
  return desc;
}

// Needs no value: the pointer alone picks what goes.
const rec::RecordDesc& describe(const Remove*) {
  using T = Remove;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "Where."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectEditOp::Remove",
      fields,
      {},
      "qm_core::commands::transition::transition_effect_edit::EffectEditOp::Remove",
      rec::record_variant};
  return desc;
}

// `from` is declared before `path`, and the text writer keeps the declared order, so rearranging
// these entries changes the written JSON.
const rec::RecordDesc& describe(const Move*) {
  using T = Move;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::from>("from", rec::required, "Where it is."),
      rec::field<&T::path>("path", rec::required, "Where it goes."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectEditOp::Move",
      fields,
      {},
      "qm_core::commands::transition::transition_effect_edit::EffectEditOp::Move",
      rec::record_variant};
  return desc;
}

}  // namespace effect_edit_op

const rec::VariantDesc& describe(const EffectEditOp*) {
  // The strings `set`, `insert`, `remove` and `move` are the values of `op` in the JSON; renaming
  // one changes what stored or sent operations must say.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<effect_edit_op::Set>("set",
                                           "Replaces the value at `path` (or adds an object key)."),
      rec::record_alt<effect_edit_op::Insert>(
          "insert", "Inserts into a list at `path` (an index, or `-` for the end)."),
      rec::record_alt<effect_edit_op::Remove>("remove", "Removes the value at `path`."),
      rec::record_alt<effect_edit_op::Move>(
          "move", "Moves a list item from `from` to `path` in the same list or another."),
  };
  // The tag sits beside the operation's own keys, as in `{"op": "set", "path": "/stack/2/opacity",
  // "value": 0.5}`. List indexes in a JSON pointer count from 0, so this reaches the third entry
  // of `stack`.
  static constexpr auto desc = rec::internal<EffectEditOp>(
      "EffectEditOp", "op", alts,
      "One change to an effect, at a JSON pointer into its file (`/stack/2/opacity`,\n"
      "`/stack/1/strokes/-`).",
      "qm_core::commands::transition::transition_effect_edit::EffectEditOp");
  return desc;
}

const rec::RecordDesc& describe(const TransitionEffectEdit*) {
  using T = TransitionEffectEdit;
  // Later pointers see the earlier changes: after `/stack/1` is removed, the item that was at
  // `/stack/2` is reached as `/stack/1`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect>("effect", rec::required, "The effect."),
      rec::field<&T::ops>("ops", rec::required, "Applied in order."),
  };
  static constexpr rec::RecordDesc desc{
      "TransitionEffectEdit", fields,
      "Edits a Rovuzedira Vir effect in the project with JSON-pointer operations:\n"
      "the Lab's diffs. A brush stroke is one `insert`, a slider\n"
      "one `set`. The effect is checked after the edit and refused whole if it breaks;\n"
      "undo puts the effect back exactly. Clip effects are edited the same way (the Lab\n"
      "edits both kinds through it; `clip_effect_edit` is the same for clip effects only).",
      "qm_core::commands::transition::transition_effect_edit::TransitionEffectEdit"};
  return desc;
}

}  // namespace qm_core::commands::transition::transition_effect_edit
