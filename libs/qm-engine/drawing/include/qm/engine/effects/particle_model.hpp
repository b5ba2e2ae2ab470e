#pragma once

// The particles of a particles layer alive at a time, worked out from the time and each
// particle's number alone: no state, so scrubbing and rendering out of order give the same
// frames.

#include <array>
#include <vector>

#include "qm/core/model/effect_graph/particles.hpp"

namespace qm_engine::effects::particle_model {

struct Particle {
  float x = 0, y = 0;  // shares of the canvas
  float size = 0;      // px at 1080
  float angle = 0;     // radians
  std::array<float, 4> color{};  // straight r, g, b, alpha
  bool operator==(const Particle&) const = default;
};
static_assert(sizeof(Particle) == 32);

// Particle i is born at i / rate round the middle of the canvas and lives `life` seconds.
// `size` is the layer's size at the effect's progress (px at 1080, at birth).
std::vector<Particle> live(const qm_core::model::particles::Particles& layer, float seconds,
                           float aspect, float size);

}  // namespace qm_engine::effects::particle_model
