#include "qm/engine/effects/particle_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "qm/core/model/hex_colour.hpp"

namespace qm_engine::effects::particle_model {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

std::uint32_t hash32(std::uint32_t x) {
  x = (x ^ (x >> 16)) * 0x7feb352du;
  x = (x ^ (x >> 15)) * 0x846ca68bu;
  return x ^ (x >> 16);
}

// The k-th random number of particle i, in [0, 1): 24 bits of a hash of the particle's number
// and a value of the seed and k.
struct Randoms {
  std::uint32_t particle;
  std::uint32_t seed;
  double operator()(std::uint32_t k) const {
    return double(hash32(particle ^ hash32(seed + k * 0x632BE5ABu)) >> 8) / 16777216.0;
  }
};

double finite(float v, double fallback) { return std::isfinite(v) ? double(v) : fallback; }

}  // namespace

std::vector<Particle> live(const qm_core::model::particles::Particles& p, float seconds,
                           float aspect, float size) {
  std::vector<Particle> out;
  const double t = finite(seconds, -1), rate = finite(p.rate, 0), life = finite(p.life, 0);
  if (t < 0 || !(rate > 0) || !(life > 0)) return out;
  const double a_ratio = std::max(finite(aspect, 1), 0.01);
  const auto first = std::int64_t(std::max(std::floor((t - life) * rate), 0.0));
  const auto last = std::int64_t(std::floor(t * rate));
  // Far more than a frame can show is a setting out of range: keep the newest.
  constexpr std::int64_t kMost = 200000;
  const std::int64_t from = std::max(first, last - kMost);
  const auto rgb = qm_core::model::parse_hex_rgb8(p.color).value_or(std::array{1.0f, 1.0f, 1.0f});
  const auto rgb2 = p.color2 ? qm_core::model::parse_hex_rgb8(*p.color2).value_or(std::array{1.0f, 1.0f, 1.0f}) : rgb;
  const double deg = std::numbers::pi / 180;
  for (std::int64_t i = from; i <= last; ++i) {
    const double age = t - double(i) / rate;
    if (age < 0 || age > life) continue;
    const double u = age / life;
    const Randoms r{std::uint32_t(std::uint64_t(i) * 0x9E3779B9u), p.seed};
    // Where it is born.
    double ox = 0, oy = 0;
    using Area = qm_core::model::particles::ParticleArea;
    if (p.area == Area::rect) {
      ox = (r(0) - 0.5) * p.width;
      oy = (r(1) - 0.5) * p.height;
    } else if (p.area == Area::ellipse || p.area == Area::ring) {
      const double radius = p.area == Area::ellipse ? std::sqrt(r(1)) * 0.5 : (r(1) * 0.16 + 0.92) * 0.5;
      const double turn = r(0) * kTau;
      ox = std::cos(turn) * radius * p.width;
      oy = std::sin(turn) * radius * p.height;
    }
    // Its flight, in canvas heights: heading, speed, gravity and a wobble.
    const double heading = ((r(2) - 0.5) * 2 * finite(p.spread, 0) + finite(p.direction, 0)) * deg;
    const double speed = (r(3) * 0.8 + 0.6) * finite(p.speed, 0);
    double dx = std::cos(heading) * speed * age;
    double dy = std::sin(heading) * speed * age + finite(p.gravity, 0) / 2 * age * age;
    const double wobble = finite(p.turbulence, 0);
    if (wobble != 0) {
      dx += wobble * std::sin(kTau * (r(4) * 2 + 1.3) * age + r(5) * kTau);
      dy += wobble * std::cos(kTau * (r(6) * 2 + 1.1) * age + r(7) * kTau);
    }
    double alpha = 1;
    if (p.fade_in > 0) alpha *= std::min(u / p.fade_in, 1.0);
    if (p.fade_out > 0) alpha *= std::min((1 - u) / p.fade_out, 1.0);
    alpha *= 1 - (std::sin(r(8) * kTau + (r(9) * 7 + 9) * age) * 0.5 + 0.5) * finite(p.twinkle, 0);
    const double mix = p.color2 ? r(10) : 0;
    Particle q;
    q.x = float(0.5 + ox + dx / a_ratio);
    q.y = float(0.5 + oy + dy);
    q.size = float(finite(size, 0) * (1 + (finite(p.size_end, 1) - 1) * u));
    q.angle = float((r(11) * 360 + finite(p.spin, 0) * age) * deg);
    for (int k = 0; k < 3; ++k) q.color[std::size_t(k)] = float(rgb[std::size_t(k)] + (rgb2[std::size_t(k)] - rgb[std::size_t(k)]) * mix);
    q.color[3] = float(std::clamp(alpha, 0.0, 1.0));
    out.push_back(q);
  }
  return out;
}

}  // namespace qm_engine::effects::particle_model
