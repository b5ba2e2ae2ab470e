// Words typed by hand on the layers of catalogue items, read back into the items' stored values
// when a project is opened (after an edit the document does it itself).
#pragma once

#include <cstddef>

#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

// Every grouped catalogue item of `project` whose layers show other words than its values hold
// takes those words into its values; how many items changed.
std::size_t read_back_preset_texts(model::project::Project& project);

}  // namespace qm_core::edit
