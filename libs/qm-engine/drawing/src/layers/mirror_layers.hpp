// A mirrored clip: everything one clip appended to the scene, turned over in the clip's own
// axes about the middle of its box.
#pragma once

#include "layers/layer_parts.hpp"

namespace qm_engine::layers {

// Mirrors the quads and sprites pushed since `mark` about the centre of `box`, left for right
// (`h`) and top for bottom (`v`), in the box's own turned axes. Shadows keep their offset.
void mirror_clip_layers(draw_list::Scene&, const draw_list::SceneMark& mark, const LayerBox& box,
                        bool h, bool v);

}  // namespace qm_engine::layers
