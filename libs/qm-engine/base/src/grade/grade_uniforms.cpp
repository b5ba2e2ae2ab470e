#include "grade/grade_uniforms.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/logic/grade_bake.hpp"

namespace qm_engine::grade {
namespace {

float finite_or(float v, float d) { return std::isfinite(v) ? v : d; }

}  // namespace

void camera_grade_uniforms(draw_list::Camera& camera, const qm_core::model::clip::ColorGrade& g,
                           float s) {
  // Heavy grades are drawn by the baked tone table alone (the bake takes the sliders in then);
  // the quick sliders stay off.
  const bool heavy = qm_core::logic::grade_bake::needs_detail(g);
  // The sliders with the named look's own numbers added, its faded blacks and split tone.
  const auto look = qm_core::logic::grade_bake::look_for(g);
  camera.grade = heavy ? draw_list::Vec4{}
                       : draw_list::Vec4{finite_or(look.brightness, 0), finite_or(look.contrast, 0),
                                         finite_or(look.saturation, 0), finite_or(look.warmth, 0)};
  camera.fx = {std::clamp(finite_or(look.vignette, 0), 0.0f, 1.0f),
               std::min(std::max(finite_or(g.blur, 0), 0.0f), 40.0f) * s,
               std::clamp(finite_or(g.fisheye, 0) / 100.0f, 0.0f, 1.0f),
               heavy ? 0.0f : std::clamp(finite_or(look.faded_blacks, 0), 0.0f, 1.0f)};
  // The same test that decides whether the grade is baked into a table (lut::grade_table_name).
  const bool tone_table = g.uses_table();
  camera.tone = {heavy ? 0.0f : finite_or(look.split, 0), 0, 0, 0};
  if (tone_table) {
    camera.tone.y = 1;
    camera.tone.z = 33;
  } else if (g.lut) {
    camera.tone.y = std::clamp(finite_or(g.lut->intensity, 0) / 100.0f, 0.0f, 1.0f);
    camera.tone.z = float(g.lut->size);
  }
  const float seed = camera.grain.z;
  if (g.grain && finite_or(g.grain->amount, 0) > 0) {
    camera.grain = {std::min(g.grain->amount / 100.0f, 1.0f),
                    std::max(s * std::clamp(finite_or(g.grain->size, 1), 0.5f, 4.0f), 0.5f), seed,
                    g.grain->color ? 1.0f : 0.0f};
  } else {
    camera.grain = {0, 0, 0, 0};
  }
}

}  // namespace qm_engine::grade
