// Reads SVG path data (M L H V C S Q T A Z, absolute and relative) into cubic paths. Quadratic
// segments are raised to cubics and elliptical arcs become straight lines to their end points.
// Never fails: reading stops at the first number it cannot read and keeps what it has built.
#pragma once

#include <string_view>
#include <vector>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

std::vector<BezPath> parse_path_data(std::string_view data);

}  // namespace qm_engine::vector
