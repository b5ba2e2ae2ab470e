// The records a clip holds whose modules have no other home yet: sound, rig, speed curve,
// clip effects, layer animations, follow, preset variables, flex place, blur and focus,
// repeater, matte and locks.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::model::clip {

// Every record, enumeration and variant type of those modules, for descriptor walks.
std::span<const rec::TypeOps* const> held_types();

}  // namespace qm_core::model::clip
