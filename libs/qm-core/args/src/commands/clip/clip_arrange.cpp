/*
 * Describes two ways to change the stacking of visual layers: a relative move of the lanes some
 * clips are on, and an order given back to front. The relative form takes its direction from an
 * enum that has its own description here. The overloads ignore the pointer they are given and use
 * only its type to pick a table.
 */
#include "qm/core/commands/clip/clip_arrange.hpp"

namespace qm_core::commands::clip::clip_arrange {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const ArrangeTo*) {
  // The rows hold names and help but no enumerators, so check how `enum_desc` pairs them with the
  // enum before reordering.
  static constexpr rec::EnumValue values[] = {
      {"front", "In front of every other layer."},
      {"forward", "One layer up."},
      {"backward", "One layer down."},
      {"back", "Behind every other layer (behind the recording too)."},
  };
  // `auto` has to deduce to `EnumDesc` or a type derived from it; with a merely convertible type
  // the returned reference would dangle.
  static constexpr auto desc = rec::enum_desc<ArrangeTo>(
      "ArrangeTo", values, "Where Arrange moves a clip's layer in the stack.",
      "qm_core::commands::clip::clip_arrange::ArrangeTo");
  return desc;
}

const rec::RecordDesc& describe(const ClipArrange*) {
  using T = ClipArrange;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips whose layers move."),
      rec::field<&T::to>("to", rec::required, "Where to."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipArrange", fields,
      "Moves the layers (lanes) the clips are on up or down the stack, as dragging their\n"
      "rows in the timeline does. The recording counts as one layer.",
      "qm_core::commands::clip::clip_arrange::ClipArrange"};
  return desc;
}

const rec::RecordDesc& describe(const LaneStackSet*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LaneStackSet::order>("order", rec::required, "Visual lanes, back to front."),
  };
  static constexpr rec::RecordDesc desc{
      "LaneStackSet", fields,
      "Sets the stacking of visual layers, back to front (dragging rows in the timeline).\n"
      "Lanes it leaves out keep their place by track.",
      "qm_core::commands::clip::clip_arrange::LaneStackSet"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_arrange
