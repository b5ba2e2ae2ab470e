// Fitting a text layer into its box, and the "i of n" label of a checklist's progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commands/recipe/node.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::recipe {

// The height in px the layer needs at its box width (× `w_scale` px): a text wider than its
// box shrinks to fit first; a layer without text needs its box height × `h_scale`.
float fit_text_clip(float w_scale, float h_scale, std::span<model::clip::Clip> clips,
                    std::size_t index);

// `fit_text_clip` of each listed layer, in order (shrinking those too wide for their boxes).
std::vector<float> fitted_text_heights(std::span<const std::size_t> layers, float w_scale,
                                       float h_scale, std::span<model::clip::Clip> clips);

// "i of n" in small grey mono type, right edge at x 44.
node::Pinned recipe_counter_label(std::uint32_t i, std::uint32_t n);

}  // namespace qm_core::commands::recipe
