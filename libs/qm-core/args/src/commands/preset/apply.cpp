/*
 * Describes two commands that share one kind of data, values keyed by name: PresetApply adds an
 * item by its preset id, and PresetVariablesSet later changes the values of something already
 * added. In the first, values may be left out, since the item then keeps its design or the brand;
 * in the second they are the whole point and are required.
 */
#include "qm/core/commands/preset/apply.hpp"

namespace qm_core::commands::preset::apply {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const PresetApply*) {
  using T = PresetApply;
  // Only preset_id is required in the table. Whether target is needed depends on the item and on
  // what is playing at start, which a fixed flag can't express, so that condition is in the text.
  // group_id is given instead of a single layer, not on top of one. If duration is 3 s and values
  // holds a `length` of 5 s, the item stays for 5 s.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::preset_id>("preset_id", rec::required, "The item's id (`text.chrome`)."),
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "Where it starts; a cut's time for transitions (default 0)."),
      rec::field<&T::target>(
          "target", rec::optional_defaulted,
          "The layer it works on: required for camera moves, animations and looks, and for\n"
          "presenter effects when more than one video is playing at `start`."),
      rec::field<&T::values>("values", rec::defaulted, "Values by name, as the item offers them."),
      rec::field<&T::duration>(
          "duration", rec::optional_defaulted,
          "How long it stays, for items with a `length`; a `length` in `values` wins."),
      rec::field<&T::group_id>(
          "group_id", rec::optional_defaulted,
          "A group or sub-group a Motion item (Effects › Motion: entrances, exits, emphasis)\n"
          "animates as one, through the group's own motion, instead of one layer. Its layers\n"
          "keep their own animation inside it."),
  };
  static constexpr rec::RecordDesc desc{
      "PresetApply", fields,
      "Adds any item of the Add panel by id: a title, an effect,\n"
      "a graphic, a transition or a presenter effect. `values` fill what the item offers,\n"
      "by name; anything left out keeps its design or the brand. One undo step.",
      "qm_core::commands::preset::apply::PresetApply"};
  return desc;
}

const rec::RecordDesc& describe(const PresetVariablesSet*) {
  using T = PresetVariablesSet;
  // clip_id need not be the first layer: any layer of the added item identifies it. Names missing
  // from values keep what they have, so pass just the changes.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Any layer of it."),
      rec::field<&T::values>("values", rec::required,
                             "The values to change, by name; the others stay."),
  };
  static constexpr rec::RecordDesc desc{
      "PresetVariablesSet", fields,
      "Changes the values of something `preset_apply` added, or the variables of a saved\n"
      "preset put in (values by name: words, a number, `#RRGGBB`, true/false, one\n"
      "of a choice's options, or a project media id). A catalogue item is rebuilt from its\n"
      "preset and laid out again; a saved preset's layers change only where a variable sets\n"
      "them. One undo step; what was changed by hand on its layers stays.",
      "qm_core::commands::preset::apply::PresetVariablesSet"};
  return desc;
}

}  // namespace qm_core::commands::preset::apply
