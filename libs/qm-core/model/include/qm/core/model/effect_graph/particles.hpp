// The settings of a particles layer: sprites born round the layer's position at a rate, each
// one's path, size, turn, colour and age worked out from the time and its number alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/model/effect_graph/brush.hpp"
#include "qm/core/model/transition_effect/value.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::particles {

enum class ParticleArea : std::uint8_t { point, rect, ellipse, ring };

// The ranges below are what the renderer works with; nothing clamps them.
struct Particles {
  float rate = 30;    // born a second, 0–400
  float life = 1.6f;  // seconds, 0.1–10
  ParticleArea area = ParticleArea::ellipse;
  float width = 0.3f;     // share of the canvas width
  float height = 0.4f;    // share of the canvas height
  float direction = -90;  // degrees, −90 up
  float spread = 40;      // degrees either side, 0–180
  float speed = 0.12f;    // canvas heights a second
  float gravity = 0;      // + down, canvas heights a second²
  float turbulence = 0.015f;
  transition_effect::Value size = transition_effect::fixed(26);  // px at 1080, at birth
  float size_end = 0.4f;                                         // times the size at birth
  float fade_in = 0.15f;
  float fade_out = 0.45f;
  std::string color = "#FFFFFF";
  std::optional<std::string> color2;  // none: all take `color`
  effect_graph::BrushTip tip = effect_graph::BrushTip::glint;
  float spin = 0;  // degrees a second
  float twinkle = 0;
  std::uint32_t seed = 0;

  bool operator==(const Particles&) const = default;
};

const rec::EnumDesc& describe(const ParticleArea*);
const rec::RecordDesc& describe(const Particles*);

}  // namespace qm_core::model::particles
