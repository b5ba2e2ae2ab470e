/*
 * Describes the command that removes one or more pieces from a short.
 */
#include "qm/core/commands/short/short_piece_remove.hpp"

namespace qm_core::commands::shorts::short_piece_remove {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortPieceRemove*) {
  using T = ShortPieceRemove;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "The short."),
      rec::field<&T::piece_ids>("piece_ids", rec::required, "Pieces to remove."),
  };
  // The identity says `short` while the C++ namespace is `shorts`, because `short` is a keyword
  // and can't name a namespace; a rename has to treat them separately.
  static constexpr rec::RecordDesc desc{
      "ShortPieceRemove", fields,
      "Removes pieces from a short. Its last piece can't be removed: delete the short.",
      "qm_core::commands::short::short_piece_remove::ShortPieceRemove"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_piece_remove
