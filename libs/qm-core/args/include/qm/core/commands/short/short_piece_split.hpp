// Arguments of `short_piece_split`.
#pragma once

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::shorts::short_piece_split {

struct ShortPieceSplit {
  ShortId short_id{};
  PieceId piece_id{};
  Time at{};  // timeline time inside the piece
  bool operator==(const ShortPieceSplit&) const = default;
};

const rec::RecordDesc& describe(const ShortPieceSplit*);

}  // namespace qm_core::commands::shorts::short_piece_split
