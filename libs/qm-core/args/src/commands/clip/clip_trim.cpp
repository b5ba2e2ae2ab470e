/*
 * Describes the command that moves one edge of a clip, together with the enum that names the edge.
 */
#include "qm/core/commands/clip/clip_trim.hpp"

namespace qm_core::commands::clip::clip_trim {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const TrimEdge*) {
  // The rows hold a text name and a description but no enumerator, so compare them with the enum's
  // declaration before adding or reordering one.
  static constexpr rec::EnumValue values[] = {
      {"start", "The first frame."},
      {"end", "The last frame."},
  };
  static constexpr auto desc =
      rec::enum_desc<TrimEdge>("TrimEdge", values, "Which edge of a clip to trim.",
                               "qm_core::commands::clip::clip_trim::TrimEdge");
  return desc;
}

const rec::RecordDesc& describe(const ClipTrim*) {
  using T = ClipTrim;
  // `to` is a place on the timeline, not a distance: for a clip from 2 to 6 s, the edge `end` with
  // 5 000 000 leaves it running from 2 to 5 s.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Clip to trim."),
      rec::field<&T::edge>("edge", rec::required, "Edge to move."),
      rec::field<&T::to>("to", rec::required, "New timeline time for that edge, in microseconds."),
  };
  static constexpr rec::RecordDesc desc{"ClipTrim", fields,
                                        "Moves one edge of a clip to a new timeline time.",
                                        "qm_core::commands::clip::clip_trim::ClipTrim"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_trim
