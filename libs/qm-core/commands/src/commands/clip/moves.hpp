// Bodies of clip_move (clips moved in time, and onto another lane or track) and
// clip_ripple_delete (clips deleted and the gaps on their lanes closed).
#pragma once

#include <span>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_ripple_delete.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/model/zoom.hpp"

namespace qm_core::commands::clip::clip_move {
Result run(const Project& project, const ClipMove& args);
}

namespace qm_core::commands::clip::clip_ripple_delete {
Result run(const Project& project, const ClipRippleDelete& args);
}

namespace qm_core::commands::clip {

// Shorts follow removed time: each piece moves earlier by the removed time before its ends, a
// piece left under 0.2 s is dropped, and a short left with 1 s or less is removed.
void ripple_shorts(std::span<const model::shorts::Short> shorts,
                   std::span<const model::zoom::TimeSpan> removed, edit::ChangeList& out);

}  // namespace qm_core::commands::clip
