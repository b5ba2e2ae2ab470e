// Where the particles of a particles layer are at a time, worked out from the settings, the
// time and the seed alone.
#include "qm/core/model/effect_graph/particles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "qm/core/model/hex_colour.hpp"

namespace qm_core::model::particles {

namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr float kDegree = std::numbers::pi_v<float> / 180;
// Streams count from 1 and r(1) to r(14) are each in use in Particles::at, so a new random trait
// needs its own number and a higher count here.
constexpr std::uint32_t kStreams = 14;

std::uint32_t lowbias32(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

std::uint32_t stream_key(std::uint32_t seed, std::uint32_t k) {
  return lowbias32(seed + k * 0x85EBCA6Bu);
}

// The low 24 bits over 2^24 − 1 give 0 to 1 with both ends possible, and a float holds each such
// integer exactly.
float random_of(std::uint32_t key, std::uint32_t index) {
  return float(lowbias32((index * 0x9E3779B9u) ^ key) & 0xFFFFFFu) / 16777215.0f;
}

// A count of particles as an index: negative or not a number is 0, past the top the top.
std::uint32_t index_of(double v) {
  if (!(v > 0)) return 0;
  if (v >= double(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(v);
}

// Far more than a frame can show is a setting no check lets through: the newest are kept.
constexpr std::uint32_t kMostAlive = 200000;

}  // namespace

// For k from 1 to 14 this is the same number Particles::at draws for that seed, stream and
// particle.
float particle_random(std::uint32_t seed, std::uint32_t k, std::uint32_t index) {
  return random_of(stream_key(seed, k), index);
}

transition_effect::Value Particles::default_size() { return transition_effect::fixed(26); }

std::string_view Particles::default_color() { return "#FFFFFF"; }

std::vector<Particle> Particles::at(float t, float aspect, float birth_size) const {
  std::vector<Particle> out;
  // Written as negations so that a NaN time or rate ends here too.
  if (!(t >= 0) || !(rate > 0)) return out;
  const std::array<float, 3> c1 = parse_hex_rgb8(color).value_or(std::array{1.0f, 1.0f, 1.0f});
  const auto c2 = color2 ? parse_hex_rgb8(*color2) : std::nullopt;
  // Particle i is born at i / rate, so these two bracket the ones that can be alive: rate 10, life
  // 2 and t 3 give 10 to 30. While t is less than life the negative start becomes 0.
  const std::uint32_t first = index_of(std::floor(double(t - life) * double(rate)));
  const std::uint32_t last = index_of(std::floor(double(t) * double(rate)));
  if (first > last) return out;
  std::array<std::uint32_t, kStreams + 1> key{};
  for (std::uint32_t k = 1; k <= kStreams; ++k) key[k] = stream_key(seed, k);
  const float ratio = aspect;
  // The loop ends at the break below: with last at the top of the range, a test of i <= last could
  // never fail and i would wrap to 0. The inner min keeps the subtraction from wrapping.
  for (std::uint32_t i = std::max(first, last - std::min(last, kMostAlive));; ++i) {
    const auto r = [&](std::uint32_t k) { return random_of(key[k], i); };
    const float age = t - float(i) / rate;
    if (age >= 0 && age <= life) {
      const float frac = age / life;
      float dx = 0, dy = 0;
      if (area == ParticleArea::rect) {
        dx = (r(2) - 0.5f) * width;
        dy = (r(1) - 0.5f) * height;
      } else if (area == ParticleArea::ellipse || area == ParticleArea::ring) {
        const float a = r(2) * kTau;
        // The root spreads births evenly over the ellipse's area, where r(1) alone would crowd the
        // middle. A ring runs from 0.92 to 1.08 times the half-size.
        const float rho =
            area == ParticleArea::ellipse ? std::sqrt(r(1)) * 0.5f : (r(1) * 0.16f + 0.92f) * 0.5f;
        dx = rho * std::cos(a) * width;
        dy = rho * std::sin(a) * height;
      }
      const float heading = ((r(3) - 0.5f) * 2 * spread + direction) * kDegree;
      const float v = (r(4) * 0.8f + 0.6f) * speed;
      const float vx = v * std::cos(heading), vy = v * std::sin(heading);
      const float wx = std::sin(r(6) * kTau + (2 * r(5) + 1.3f) * age);
      const float wy = std::cos(r(8) * kTau + (2 * r(7) + 1.1f) * age);
      Particle q;
      // dx is a share of the width but speed and turbulence are in heights, so they are divided by
      // the aspect: at 2, half a height is a quarter of the width.
      q.x = 0.5f + dx + (vx * age + wx * turbulence) / ratio;
      q.y = 0.5f + dy + 0.5f * gravity * age * age + vy * age + wy * turbulence;
      q.size = birth_size * (r(13) * 0.8f + 0.6f) * (1 + frac * (size_end - 1));
      q.rotation = (360 * r(12) + (r(14) - 0.5f) * spin * 2 * age) * kDegree;
      float f = fade_in > 0 ? std::min(frac / fade_in, 1.0f) : 1.0f;
      // With fade_out 0.2, a particle at 0.9 of its life is at half strength. Zero skips the
      // division.
      if (fade_out > 0) f *= std::min((1 - frac) / fade_out, 1.0f);
      const float s = std::sin(r(9) * kTau + (7 * r(10) + 9) * age);
      q.alpha = std::clamp((1 - (0.5f * s + 0.5f) * twinkle) * f, 0.0f, 1.0f);
      std::array<float, 3> rgb = c1;
      if (c2) {
        const float m = r(11);
        for (std::size_t k = 0; k < 3; ++k) rgb[k] = c1[k] + m * ((*c2)[k] - c1[k]);
      }
      q.r = rgb[0];
      q.g = rgb[1];
      q.b = rgb[2];
      out.push_back(q);
    }
    if (i == last) break;
  }
  return out;
}

}  // namespace qm_core::model::particles
