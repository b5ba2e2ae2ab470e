// Schema helpers shared beyond the generator.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace qm_core::rec::detail {

// Widens a schema to admit null as well (the form of an optional value). Applying it to its
// own result changes nothing.
void make_nullable(nlohmann::json& s);

}  // namespace qm_core::rec::detail
