// The program's built-in clip effects as other libraries see them: their keys, and bringing a
// loaded project's copies of them up to date.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/project/effects.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic::clip_effect {

// The built-in effect definition of this key, or none; the table is built once on first use
// (threads wait for it).
const model::project::ProjectEffect* builtin(std::string_view key);

// Every key of the built-in clip effects ("retouch"), ascending in byte order.
std::vector<std::string> builtin_keys();

// Replaces each of the project's effects that is a built-in one (by effect id), unedited and
// different from the program's own definition, with a copy of that definition: a project saved
// by an earlier version draws the effects this version carries. Effects the person changed
// (`edited`) stay as they are. The count of replaced effects.
std::size_t refresh_builtins(model::project::Project& project);

}  // namespace qm_core::logic::clip_effect
