// Every record, enumeration and variant type of the effect graph, the transition effects and
// the clip-effect settings they hold, for the tools that walk descriptors.
#pragma once

#include <span>

#include "qm/core/rec/desc.hpp"

namespace qm_core::model::effect_graph {

std::span<const rec::TypeOps* const> effect_graph_types();

}  // namespace qm_core::model::effect_graph
