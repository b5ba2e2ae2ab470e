// Small walks over the edit document's undo steps.
#pragma once

#include <span>
#include <vector>

#include "qm/core/edit/document.hpp"

namespace qm_core::edit {

// The review tag of each step that has one, in stack order.
std::vector<ReviewTag> review_tags_of_entries(std::span<const UndoStep> steps);

}  // namespace qm_core::edit
