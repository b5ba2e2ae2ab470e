// The document's second look at a change list before writing it: locked properties kept by
// the person's own edits, and the project-level parts an agent's edit would change.
#pragma once

#include <string>
#include <vector>

#include "qm/core/edit/change.hpp"

namespace qm_core::edit {

// Rewrites the clip changes of clips with locked properties or keyframes so that those keep
// their values, taken from the first locked state of each clip in the list; later changes of
// the same clip start from the rewritten one. Clip changes left without effect are dropped.
void enforce_prop_locks(ChangeList& list);

// The project-level parts the list changes ("zooms", "background", "canvas shape",
// "backdrop", "presentation (cursor, mix, brand, cover, watermark)"), each once, in first-seen
// order. A presentation change of protections alone is none.
std::vector<std::string> project_part_labels(const ChangeList& list);

}  // namespace qm_core::edit
