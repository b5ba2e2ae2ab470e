// Arguments of `short_piece_add`.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::shorts::short_piece_add {

struct ShortPieceAdd {
  ShortId short_id{};
  Time start{};  // timeline times, `end` exclusive
  Time end{};
  std::optional<std::uint64_t> index{};  // place in play order from 0; none: last
  bool operator==(const ShortPieceAdd&) const = default;
};

const rec::RecordDesc& describe(const ShortPieceAdd*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortPieceAdd& args);

}  // namespace qm_core::commands::shorts::short_piece_add
