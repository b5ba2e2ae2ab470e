// The settings of a particles layer: sprites born round the layer's position at a rate, each
// one's path, size, turn, colour and age worked out from the time and its number alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/effect_graph/brush.hpp"
#include "qm/core/model/transition_effect/value.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::particles {

enum class ParticleArea : std::uint8_t { point, rect, ellipse, ring };

// One live particle: its place in shares of the canvas (the birth area round (0.5, 0.5)), its
// size in px at 1080, its turn in radians and its straight colour.
struct Particle {
  float x = 0, y = 0;
  float size = 0;
  float rotation = 0;
  float r = 1, g = 1, b = 1;
  float alpha = 0;
  bool operator==(const Particle&) const = default;
};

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

  // The particles alive at `t` seconds, oldest first, worked out from the settings, the time
  // and the seed alone: particle i is born at i / rate and lives `life` seconds, and each of
  // its random numbers comes from its own stream of the seed, so it keeps its path, look and
  // colour through its life. `aspect` is the canvas's width over its height; `birth_size` the
  // layer's `size` at this time (px at 1080).
  std::vector<Particle> at(float t, float aspect, float birth_size) const;

  // What the reader gives an absent `size` and `color`.
  static transition_effect::Value default_size();
  static std::string_view default_color();

  bool operator==(const Particles&) const = default;
};

// The k-th random number (k = 1 ... 14) of particle `index`, 0 to 1, for the stream keys of
// `seed`.
float particle_random(std::uint32_t seed, std::uint32_t k, std::uint32_t index);

const rec::EnumDesc& describe(const ParticleArea*);
const rec::RecordDesc& describe(const Particles*);

}  // namespace qm_core::model::particles
