// How a project's name is stored when a person gives it one.
#pragma once

#include <string_view>

#include "qm/core/model/project/project.hpp"

namespace qm_core::model::project {

// Stores `name` with Unicode white space trimmed from both ends as the project's title.
void project_name_set(Metadata& metadata, std::string_view name);

}  // namespace qm_core::model::project
