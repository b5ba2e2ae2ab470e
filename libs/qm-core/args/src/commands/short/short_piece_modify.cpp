/*
 * Describes the command that trims or moves one existing piece of a short, as a static record of
 * its keys, presence rules and reader texts.
 */
#include "qm/core/commands/short/short_piece_modify.hpp"

namespace qm_core::commands::shorts::short_piece_modify {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortPieceModify*) {
  using T = ShortPieceModify;
  // The two times may be left out separately. For a piece at 2000000–5000000, giving only `end` as
  // 4000000 keeps the start and leaves 2 seconds.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "The short."),
      rec::field<&T::piece_id>("piece_id", rec::required, "Piece to change."),
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "New start on the timeline, in microseconds."),
      rec::field<&T::end>("end", rec::optional_defaulted, "New end (exclusive)."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortPieceModify", fields,
      "Trims or moves one piece of a short. Fields left out stay as they are.",
      "qm_core::commands::short::short_piece_modify::ShortPieceModify"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_piece_modify
