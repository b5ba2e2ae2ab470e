// The shape keys of `shape_morph_set` as the command stores them.
#pragma once

#include <span>
#include <vector>

#include "qm/core/commands/clip/shape_morph.hpp"

namespace qm_core::commands::clip::shape_morph {

// Copies of the keys, in order, each path text without white space at either end.
std::vector<ShapeKey> trimmed_shape_keys(std::span<const ShapeKey> keys);

}  // namespace qm_core::commands::clip::shape_morph
