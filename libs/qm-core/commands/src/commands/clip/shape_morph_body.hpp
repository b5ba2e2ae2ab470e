// Body of `shape_morph_set`: a path shape's keys, with its box refitted round all of them.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/shape_morph.hpp"

namespace qm_core::commands::clip::shape_morph {
Result run(const Project& project, const ShapeMorphSet& args);
}
