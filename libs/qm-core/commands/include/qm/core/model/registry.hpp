// Every record, enumeration and variant type of the core (the model and the edit commands'
// arguments), for the tests and tools that walk descriptors (schema checks, round trips).
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::model {

std::span<const rec::TypeOps* const> model_types();

}  // namespace qm_core::model
