// A Magnifier: a shape of glass that the privacy pass draws over the frame drawn so far, and the
// outline of the spot it shows when that spot lies elsewhere.
#pragma once

#include <vector>

#include "qm/core/model/clip/privacy.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_core::model::clip {
struct ShapeContent;
}

namespace qm_engine::layers {

struct Ctx;

// The privacy pass's record of one lens over `rect` (output px): its settings held to what the
// glass can draw, a ring and a reach that grow with `e` (output px per px of the layer at 1080),
// the shown spot in output px (-1 for none) and the tint (white at 0 when it doesn't read).
draw_list::PrivacyShape magnifier_lens_instance(const qm_core::model::clip::Lens& lens,
                                                draw_list::Vec4 rect, bool ellipse,
                                                float corner_radius, float rotation, float opacity,
                                                float e, float out_w, float out_h);

// With a shown spot and its line on: a dark and a light outline of the spot, and when the spot
// lies away from the lens, a dark and a light line across the gap between them.
std::vector<draw_list::Shape> magnifier_ring(const qm_core::model::clip::Lens& lens,
                                             draw_list::Vec4 rect, bool ellipse,
                                             float corner_radius, float rotation, float opacity,
                                             float unit, float out_w, float out_h);

// The lens of a Magnifier clip, then its spot's outline, in the frame's scene.
void magnifier_layers(const Ctx& c, const qm_core::model::clip::ShapeContent& s,
                      float corner_radius);

}  // namespace qm_engine::layers
