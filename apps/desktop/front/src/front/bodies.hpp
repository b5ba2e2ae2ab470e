// The table of the commands' bodies, found by name; a listed command without one answers that it
// isn't in this build yet. The table is made here, where every area's bodies are gathered.
#pragma once

#include <span>
#include <string_view>

#include "commands/bodies.hpp"

namespace qm_desktop::front {

// Sorted by name.
std::span<const commands::Body> command_bodies();
const commands::Body* find_body(std::string_view name);

}  // namespace qm_desktop::front
