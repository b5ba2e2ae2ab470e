// Arguments of `short_piece_modify`: only the values given change.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::shorts::short_piece_modify {

struct ShortPieceModify {
  ShortId short_id{};
  PieceId piece_id{};
  std::optional<Time> start{};
  std::optional<Time> end{};
  bool operator==(const ShortPieceModify&) const = default;
};

const rec::RecordDesc& describe(const ShortPieceModify*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortPieceModify& args);

}  // namespace qm_core::commands::shorts::short_piece_modify
