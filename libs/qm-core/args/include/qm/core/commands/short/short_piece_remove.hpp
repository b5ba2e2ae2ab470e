// Arguments of `short_piece_remove`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::short_piece_remove {

struct ShortPieceRemove {
  ShortId short_id{};
  std::vector<PieceId> piece_ids{};
  bool operator==(const ShortPieceRemove&) const = default;
};

const rec::RecordDesc& describe(const ShortPieceRemove*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortPieceRemove& args);

}  // namespace qm_core::commands::shorts::short_piece_remove
