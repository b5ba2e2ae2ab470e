#pragma once

// The scene's step for a generator clip: its settings at the frame time read into the
// generator's input record, then its quads appended to the frame.

#include "layers/layer_parts.hpp"

namespace qm_engine::generators {

struct GeneratorInput;

// None when the clip's numbers can't be drawn (a time, box or value that is not a number):
// the layer is then skipped.
std::optional<GeneratorInput> generator_input(const layers::Ctx&,
                                              const qm_core::model::clip::GeneratorContent&);
void generator_layer(const layers::Ctx&, const qm_core::model::clip::GeneratorContent&);

}  // namespace qm_engine::generators
