/*
 * Describes the command that sets the play order of a short's pieces.
 */
#include "qm/core/commands/short/short_pieces_reorder.hpp"

namespace qm_core::commands::shorts::short_pieces_reorder {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortPiecesReorder*) {
  using T = ShortPiecesReorder;
  // The list is the whole new order, not a set of moves: with pieces A, B and C, bringing C to the
  // front takes C, A, B rather than C alone.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "The short."),
      rec::field<&T::piece_ids>("piece_ids", rec::required,
                                "Every piece of the short, in the new order."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortPiecesReorder", fields, "Puts a short's pieces in a new play order.",
      "qm_core::commands::short::short_pieces_reorder::ShortPiecesReorder"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_pieces_reorder
