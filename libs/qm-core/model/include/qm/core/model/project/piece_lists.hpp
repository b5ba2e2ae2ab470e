// The pieces of a short, made from ranges or looked up by id.
#pragma once

#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/project/short.hpp"

namespace qm_core::model::shorts {

// A new piece with a fresh id for each (start, end); one whose end isn't after its start fails
// "range end (E) must be after start (S)".
std::expected<std::vector<ShortPiece>, edit::CoreError> pieces_from_ranges(
    std::span<const std::pair<Time, Time>> ranges);
// The first piece with each id; an unknown id fails as a missing "piece".
std::expected<std::vector<const ShortPiece*>, edit::CoreError> pieces_by_id(
    std::span<const PieceId> ids, std::span<const ShortPiece> pieces);

}  // namespace qm_core::model::shorts
