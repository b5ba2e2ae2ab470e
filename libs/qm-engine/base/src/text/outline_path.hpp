// A glyph's outline turned into a drawing path at its pen position.
#pragma once

#include <vector>

#include "qm/engine/text/rendered_text.hpp"

namespace qm_engine::text {

// Every point (x, y) of the outline (y upwards) becomes (ox + x, oy − y): the origin is the
// glyph's pen position and y turns downwards. Kinds and order stay; a close has no point.
std::vector<PathSegment> outline_to_path(std::vector<PathSegment> outline, float ox, float oy);

}  // namespace qm_engine::text
