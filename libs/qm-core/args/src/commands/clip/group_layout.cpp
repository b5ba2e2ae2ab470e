/*
 * Describes three commands on how layers are arranged: a group's auto layout, the pin that holds
 * layers when the canvas changes, and their sizing inside a group. Each overload returns its own
 * static record, chosen by the pointer's type. The first works on one group id, the other two on a
 * list of clip ids. Null has a different meaning in each, so the texts must not be copied from one
 * to another.
 */
#include "qm/core/commands/clip/group_layout.hpp"

namespace qm_core::commands::clip::group_layout {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipGroupLayout*) {
  using T = ClipGroupLayout;
  // A null layout ends the automatic placing but not its result: the layers stay where the layout
  // last put them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", rec::required, "The group or sub-group."),
      rec::field<&T::layout>("layout", rec::optional_defaulted, "The layout, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupLayout", fields,
      "Turns auto layout on for a group or sub-group (or changes it); `layout: null` turns it "
      "off\nand leaves the layers where they are. The layers line up at once. Each level has "
      "its own.\nA catalogue card is always laid out: this changes its direction, gap, padding "
      "and frame,\nor those of any sub-group in it, and they survive changing its values or the "
      "canvas. On a\ncard running as a column, picking a spot also lines its words up the same "
      "way (left,\ncentre, right). A composition (pieces placed apart on the canvas) has no "
      "layout as a\nwhole, so one set on it is ignored; `flex.room` on the card says what "
      "settings can change.",
      "qm_core::commands::clip::group_layout::ClipGroupLayout"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetPin*) {
  using T = ClipSetPin;
  // Null is a real choice here, as it returns the layers to fractions of the canvas.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "The layers."),
      // Needed in the array form: a null there goes back to canvas fractions.
      rec::field<&T::pin>("pin", rec::optional, "Across and down."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetPin", fields,
      "Sets where layers stay when the canvas changes; `pin: null` goes back to keeping "
      "their\nplace as fractions of the canvas.",
      "qm_core::commands::clip::group_layout::ClipSetPin"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetSizing*) {
  using T = ClipSetSizing;
  // Null changes nothing here, unlike the null of `pin`, which takes the pin away. To undo a
  // sizing, another sizing has to be sent.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "The layers."),
      // Needed in the array form: a null there leaves the sizing as it is.
      rec::field<&T::sizing>("sizing", rec::optional, "Width and height."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetSizing", fields,
      "Sets how layers size inside their auto layout group: fixed, around their words, or "
      "filling\nthe room; `sizing: null` leaves them as they are.",
      "qm_core::commands::clip::group_layout::ClipSetSizing"};
  return desc;
}

}  // namespace qm_core::commands::clip::group_layout
