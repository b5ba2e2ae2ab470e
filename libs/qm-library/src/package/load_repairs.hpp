// The repairs made while opening a package, each told to the person as a recovery note.
#pragma once

#include <filesystem>

#include "qm/core/model/project/project.hpp"

namespace qm_library::package {

// Mends what the document carries and appends one note per kind of repair to the project's
// `recovery_notes`. Never fails: a repair that cannot be made becomes a note.
void run_load_repairs(qm_core::model::project::Project& project,
                      const std::filesystem::path& package);

}  // namespace qm_library::package
