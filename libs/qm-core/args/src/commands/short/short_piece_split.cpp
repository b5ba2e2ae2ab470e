/*
 * Describes the command that cuts one piece of a short in two at a timeline time.
 */
#include "qm/core/commands/short/short_piece_split.hpp"

namespace qm_core::commands::shorts::short_piece_split {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortPieceSplit*) {
  using T = ShortPieceSplit;
  // `at` is a timeline position, not an offset into the piece. A piece at 2–10 s split at 4 s and
  // then 6 s gives 2–4, 4–6 and 6–10, and the middle one can go.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "The short."),
      rec::field<&T::piece_id>("piece_id", rec::required, "Piece to split."),
      rec::field<&T::at>("at", rec::required,
                         "Where to split, on the timeline in microseconds (inside the piece)."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortPieceSplit", fields,
      "Splits a piece in two at a timeline time, so the part between two splits can be\n"
      "removed (cutting a middle out of the short only).",
      "qm_core::commands::short::short_piece_split::ShortPieceSplit"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_piece_split
