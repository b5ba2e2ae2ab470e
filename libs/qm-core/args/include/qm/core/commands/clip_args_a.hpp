// The argument records of the clip placing, editing, group, sound, focus and look commands,
// in command order, and the records and enumerations that only they hold.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::commands {

std::span<const rec::TypeOps* const> clip_args_a();
std::span<const rec::TypeOps* const> clip_args_a_aux();

}  // namespace qm_core::commands
