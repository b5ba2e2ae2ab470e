/*
 * Turns particle settings into a list of particles to draw at one time: a cleaned copy of the
 * settings computes them, and each is repacked with colour and alpha grouped.
 */
#include "qm/engine/effects/particle_model.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::effects::particle_model {

namespace {

float finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

std::vector<Particle> live(const qm_core::model::particles::Particles& p, float seconds,
                           float aspect, float size) {
  // Numbers from a file that aren't numbers draw as nothing moving rather than nowhere.
  auto settings = p;
  // Pointers, so each fix lands in the copy and the caller's `p` stays untouched.
  for (float* v : {&settings.width, &settings.height, &settings.direction, &settings.spread,
                   &settings.speed, &settings.gravity, &settings.turbulence, &settings.spin,
                   &settings.twinkle, &settings.fade_in, &settings.fade_out})
    *v = finite(*v, 0);
  settings.size_end = finite(settings.size_end, 1);
  settings.rate = finite(settings.rate, 0);
  settings.life = finite(settings.life, 0);
  std::vector<Particle> out;
  // A NaN or infinite life became 0 above, so it ends here too, as do negative ones.
  if (!(settings.life > 0)) return out;
  // The aspect is made finite before the max, which would pass a NaN first argument through: NaN
  // gives 1, while 0 gives 0.01.
  const auto alive =
      settings.at(finite(seconds, -1), std::max(finite(aspect, 1), 0.01f), finite(size, 0));
  out.reserve(alive.size());
  for (const auto& q : alive)
    out.push_back({q.x, q.y, q.size, q.rotation, {q.r, q.g, q.b, q.alpha}});
  return out;
}

}  // namespace qm_engine::effects::particle_model
