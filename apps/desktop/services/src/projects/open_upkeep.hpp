// What opening a package brings up to date in the project before it is shown: the turn of video
// files that were never read for it, and sound paths into the old built-in sounds folder.
#pragma once

#include <filesystem>
#include <optional>

#include "qm/core/model/project/project.hpp"

namespace qm_desktop::library {

// A video entry whose file was never read for its turn carries no shown size: reading the file
// gives both, the size as shown after the turn. Each such entry whose file reads is given its
// turn and size; built-in "qm:" sources are left out, and a file that can't be read now is left
// as it is, to be tried at the next opening. True when any entry changed.
bool probe_missing_rotations(qm_core::model::project::Project& project,
                             const std::optional<std::filesystem::path>& package);

}  // namespace qm_desktop::library
