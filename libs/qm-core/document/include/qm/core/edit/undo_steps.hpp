// Small walks over the edit document's undo steps.
#pragma once

#include <span>
#include <vector>

#include "qm/core/edit/document.hpp"

namespace qm_core::edit {

// The review tag of each step that has one, in stack order.
std::vector<ReviewTag> review_tags_of_entries(std::span<const UndoStep> steps);

// The change lists of the steps filed under `key`, in stack order, each step's in order; then
// those of `further` (a review change's parked lists).
std::vector<const ChangeList*> review_entries_with(std::span<const UndoStep> steps,
                                                   const ReviewTag& key,
                                                   std::span<const ChangeList> further);

}  // namespace qm_core::edit
