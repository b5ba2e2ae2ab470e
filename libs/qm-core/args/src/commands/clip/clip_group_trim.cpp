/*
 * Describes the command that changes how long a group runs by moving one of its edges. The caller
 * gives the edge and its new place, not a new length.
 */
#include "qm/core/commands/clip/clip_group_trim.hpp"

namespace qm_core::commands::clip::clip_group_trim {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipGroupTrim*) {
  using T = ClipGroupTrim;
  // None of the three fields has a default. `to` is a place on the timeline, not a distance: to
  // move an end edge from 2000000 to half a second later, pass 2500000, not 500000.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", rec::required, "The group or sub-group."),
      rec::field<&T::edge>("edge", rec::required, "Which edge to move."),
      rec::field<&T::to>(
          "to", rec::required,
          "Where that edge goes, in timeline microseconds. It stops short of passing a "
          "layer's\nother end."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupTrim", fields,
      "Sets how long a group or sub-group runs by moving one of its edges, the way a graphic's\n"
      "length works. Layers at that edge go with it and keep their stagger, keyframes of an\n"
      "entrance or exit stay where they belong, and sounds are only cut, never stretched.\n"
      "Layers elsewhere in the group stay put unless the edge passes them.",
      "qm_core::commands::clip::clip_group_trim::ClipGroupTrim"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_group_trim
