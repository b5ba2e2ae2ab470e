#pragma once

// The part of a video layer's record that comes from the clip's colour grade.

#include "qm/core/model/clip/grade.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::grade {

// Fills `grade`, `fx`, `tone` and `grain` (keeping the grain seed in grain.z) at pixel scale
// `s`, output pixels per reference pixel. Sliders of −100..100 become −1..1.
void camera_grade_uniforms(draw_list::Camera& camera, const qm_core::model::clip::ColorGrade& g,
                           float s);

}  // namespace qm_engine::grade
