// The table of the commands' bodies, found by name. The table is made here, where every area's
// bodies are gathered, and every listed command has one: a command without one does not build.
#pragma once

#include <span>
#include <string_view>

#include "commands/bodies.hpp"

namespace qm_desktop::front {

// Sorted by name.
std::span<const commands::Body> command_bodies();
const commands::Body* find_body(std::string_view name);

}  // namespace qm_desktop::front
