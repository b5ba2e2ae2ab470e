// The edit commands' records for descriptor walks (the type registry, schema checks): each
// command's argument record in list order, expanded from the command list, and the records and
// enumerations that only the arguments hold.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::commands {

std::span<const rec::TypeOps* const> command_arg_types();
std::span<const rec::TypeOps* const> command_aux_types();

}  // namespace qm_core::commands
