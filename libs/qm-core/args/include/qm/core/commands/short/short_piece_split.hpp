// Arguments of `short_piece_split`.
#pragma once

#include "qm/core/commands/result.hpp"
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

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortPieceSplit& args);

}  // namespace qm_core::commands::shorts::short_piece_split
