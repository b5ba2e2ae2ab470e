// Every record, enumeration and variant of the built-in catalogues, for the type registry's
// walks (round trips, schemas, the type dump).
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::catalog {

std::span<const rec::TypeOps* const> catalog_types();

}  // namespace qm_core::catalog
