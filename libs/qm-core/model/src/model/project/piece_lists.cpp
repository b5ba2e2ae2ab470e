/*
 * Builds short pieces from time ranges and finds pieces by id; either the whole list succeeds or
 * the first failure is returned instead.
 */
#include "qm/core/model/project/piece_lists.hpp"

#include <fmt/format.h>

namespace qm_core::model::shorts {

std::expected<std::vector<ShortPiece>, edit::CoreError> pieces_from_ranges(
    std::span<const std::pair<Time, Time>> ranges) {
  std::vector<ShortPiece> out;
  out.reserve(ranges.size());
  for (const auto& [start, end] : ranges) {
    // An empty range is refused too, not just a reversed one.
    if (!(end > start))
      return std::unexpected(edit::CoreError::invalid(
          fmt::format("range end ({}) must be after start ({})", end.us, start.us)));
    out.push_back(ShortPiece{PieceId::random(), Range{start, end}});
  }
  return out;
}

std::expected<std::vector<const ShortPiece*>, edit::CoreError> pieces_by_id(
    std::span<const PieceId> ids, std::span<const ShortPiece> pieces) {
  std::vector<const ShortPiece*> out;
  out.reserve(ids.size());
  // Results follow the order of `ids`, repeats included, and point into `pieces`, which must
  // outlive them.
  for (const PieceId& id : ids) {
    const ShortPiece* found = nullptr;
    for (const ShortPiece& p : pieces)
      if (p.id == id) {
        found = &p;
        break;
      }
    if (!found) return std::unexpected(edit::CoreError::not_found("piece", id));
    out.push_back(found);
  }
  return out;
}

}  // namespace qm_core::model::shorts
