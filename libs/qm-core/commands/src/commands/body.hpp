// How a command's body plugs into the dispatch. A body is pure: it reads the project and the
// arguments and answers the change list, or why it refuses. The document writes the list.
//
// The argument header of each command declares its body (see qm/core/commands/result.hpp); the
// dispatch finds it by argument-dependent lookup. A command with no such declaration does not
// compile.
#pragma once

#include <concepts>

#include "qm/core/commands/result.hpp"
#include "qm/core/edit/change.hpp"

namespace qm_core::commands {

template <class Args>
concept has_body = requires(const Project& project, const Args& args) {
  { run(project, args) } -> std::same_as<Result>;
};

}  // namespace qm_core::commands
