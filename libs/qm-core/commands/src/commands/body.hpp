// How a command's body plugs into the dispatch. A body is pure: it reads the project and the
// arguments and answers the change list, or why it refuses. The document writes the list.
//
// A module provides its bodies by declaring, in the namespace of each argument record,
//   Result run(const Project& project, const Args& args);
// in a header that bodies.hpp includes; the dispatch finds it by argument-dependent lookup.
// A command with no such declaration answers that its body is not built yet.
#pragma once

#include <concepts>
#include <expected>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::commands {

using Project = model::project::Project;
using Result = std::expected<std::vector<edit::Change>, edit::CoreError>;

template <class Args>
concept has_body = requires(const Project& project, const Args& args) {
  { run(project, args) } -> std::same_as<Result>;
};

}  // namespace qm_core::commands
