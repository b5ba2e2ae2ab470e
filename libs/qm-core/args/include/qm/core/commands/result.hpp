// What a command's body answers, and the project it reads. Each argument header declares its
// command's body with these:
//   Result run(const Project& project, const Args& args);
// in the namespace of the record, where the dispatch finds it by argument-dependent lookup.
#pragma once

#include <expected>
#include <vector>

#include "qm/core/edit/core_error.hpp"

namespace qm_core::edit {
struct Change;
}

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::commands {

using Project = model::project::Project;
// The changes the document writes, in order; a body is pure and never writes them itself.
using Result = std::expected<std::vector<edit::Change>, edit::CoreError>;

}  // namespace qm_core::commands
