// Command bodies of this module (see body.hpp): making, changing and deleting shorts and their
// pieces, and splitting and joining caption lines.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_lines.hpp"
#include "qm/core/commands/short/short_add.hpp"
#include "qm/core/commands/short/short_delete.hpp"
#include "qm/core/commands/short/short_duplicate.hpp"
#include "qm/core/commands/short/short_modify.hpp"
#include "qm/core/commands/short/short_piece_add.hpp"
#include "qm/core/commands/short/short_piece_modify.hpp"
#include "qm/core/commands/short/short_piece_remove.hpp"
#include "qm/core/commands/short/short_piece_split.hpp"
#include "qm/core/commands/short/short_pieces_reorder.hpp"
#include "qm/core/commands/short/shorts_from_markers.hpp"

namespace qm_core::commands::shorts::short_add {
// Needs at least one piece; a missing title is filled in, and success gives a single ShortAdded.
Result run(const Project& project, const ShortAdd& args);
}
namespace qm_core::commands::shorts::short_delete {
// Gives one removal per listed id; an empty list is an error.
Result run(const Project& project, const ShortDelete& args);
}
namespace qm_core::commands::shorts::short_duplicate {
// Copies even a short that no longer fits the timeline, since it runs no limit check.
Result run(const Project& project, const ShortDuplicate& args);
}
namespace qm_core::commands::shorts::short_modify {
// Fields left out of the arguments stay as they are.
Result run(const Project& project, const ShortModify& args);
}
namespace qm_core::commands::shorts::short_piece_add {
Result run(const Project& project, const ShortPieceAdd& args);
}
namespace qm_core::commands::shorts::short_piece_modify {
// Start and end can be moved separately.
Result run(const Project& project, const ShortPieceModify& args);
}
namespace qm_core::commands::shorts::short_piece_remove {
// Refuses to take the last piece away.
Result run(const Project& project, const ShortPieceRemove& args);
}
namespace qm_core::commands::shorts::short_piece_split {
// Cuts one piece in two that lie next to each other.
Result run(const Project& project, const ShortPieceSplit& args);
}
namespace qm_core::commands::shorts::short_pieces_reorder {
// Takes the full list of piece ids in the new order.
Result run(const Project& project, const ShortPiecesReorder& args);
}
namespace qm_core::commands::shorts::shorts_from_markers {
// Fails, rather than giving an empty list, when no marker qualifies.
Result run(const Project& project, const ShortsFromMarkers& args);
}

namespace qm_core::commands::captions::caption_lines {
// Shares its name with the overload below; the argument type picks the body.
Result run(const Project& project, const CaptionSplit& args);
Result run(const Project& project, const CaptionMerge& args);
}
