// Every record, enumeration and variant type of the animation module, for descriptor walks.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::model::animation {

std::span<const rec::TypeOps* const> animation_types();

}  // namespace qm_core::model::animation
