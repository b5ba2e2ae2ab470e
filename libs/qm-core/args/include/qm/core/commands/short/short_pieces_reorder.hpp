// Arguments of `short_pieces_reorder`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::short_pieces_reorder {

struct ShortPiecesReorder {
  ShortId short_id{};
  std::vector<PieceId> piece_ids{};  // every piece of the short, in the new order
  bool operator==(const ShortPiecesReorder&) const = default;
};

const rec::RecordDesc& describe(const ShortPiecesReorder*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortPiecesReorder& args);

}  // namespace qm_core::commands::shorts::short_pieces_reorder
