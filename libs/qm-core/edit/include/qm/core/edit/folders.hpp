// The project's media folder paths ("Recordings/Takes"): cleaning a typed path, adding a path
// with its parents, and the folders entry of a change list.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::edit {

// The parts between "/" trimmed of white space and joined again; Invalid "folder names can't
// be empty" when a part is empty.
std::expected<std::string, CoreError> normalize_folder_path(std::string_view path);

// `folders` with the path and each of its parent folders added where missing, sorted by bytes.
std::vector<std::string> with_parent_folders(const std::vector<std::string>& folders,
                                             std::string_view path);

// Appends a folders entry when `folders` differs from the project's list (in order and bytes).
void push_folders_change(ChangeList& list, const model::project::Project& project,
                         std::vector<std::string> folders);

}  // namespace qm_core::edit
