// The argument records of the media, folder, effect-definition, recipe, preset, project,
// lane, marker, zoom, short, timeline, transcript, caption and speech commands, in command
// order, and the records and enumerations that only they hold.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::commands {

std::span<const rec::TypeOps* const> other_args();
std::span<const rec::TypeOps* const> other_args_aux();

}  // namespace qm_core::commands
