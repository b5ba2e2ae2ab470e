/*
 * Turns a project's backdrop into the paint for one frame of the backdrop pass. backdrop_paint
 * branches on the kind of backdrop held; gradients, pictures and blurs depend on their settings
 * and the output size, while an animated one first goes through pattern_clock, which folds the
 * time into one loop. The clock's circle point then moves the seeded lights of drift_lights, for
 * the mesh pattern, or is handed on with the phase in an Animated paint. Nothing is kept between
 * calls, so a frame's paint follows from its arguments alone.
 */
#include "scene/backdrop_paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm/engine/layers/colors.hpp"

namespace qm_engine::scene {

namespace project = qm_core::model::project;
namespace paint = draw_list::paint;

namespace {

constexpr float kRad = 0.017453292f;
// 64 whole turns, so taking it off a phase leaves the sine and cosine unchanged.
constexpr double kPhaseWrap = 402.1238596594935;  // 128 pi

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

std::optional<std::array<float, 3>> rgb(const std::string& text) {
  // The parsed alpha is dropped; blobs take their opacity from their intensity instead.
  const auto c = layers::parse_hex_rgba(text);
  if (!c) return std::nullopt;
  return std::array<float, 3>{(*c)[0], (*c)[1], (*c)[2]};
}

paint::Gradient gradient(const project::Backdrop::Gradient& g) {
  paint::Gradient out;
  for (const auto& st : fill_stops(backdrop_text_stops(g))) {
    const auto c = stop_rgba(st);
    out.stops.push_back({c[0], c[1], c[2], st.position});
  }
  for (const auto& blob : g.blobs)
    if (const auto c = rgb(blob.color))
      out.blobs.push_back({finite_or(blob.x, 0.5f), finite_or(blob.y, 0.5f),
                           std::max(finite_or(blob.size, 0), 0.0f),
                           std::clamp(finite_or(blob.intensity, 0), 0.0f, 1.0f), (*c)[0], (*c)[1],
                           (*c)[2]});
  using K = paint::GradientKind;
  switch (g.kind) {
    case project::BackdropGradient::linear:
      out.kind = K::Linear;
      break;
    case project::BackdropGradient::radial:
      out.kind = K::Radial;
      break;
    case project::BackdropGradient::mesh:
      // The choice looks at the project's blobs, not at those whose colour could be read, so a
      // mesh with nothing but unreadable blobs is still MeshLights, with no lights over its base.
      out.kind = g.blobs.empty() ? K::MeshStops : K::MeshLights;
      break;
  }
  out.angle = finite_or(g.angle, 0) * kRad;
  out.grain = std::clamp(finite_or(g.grain, 0), 0.0f, 1.0f);
  if (g.base)
    if (const auto c = rgb(*g.base)) out.base = *c;
  return out;
}

// The mesh pattern's drifting soft lights: six over the base colour, each drifting round its
// seeded base point as the time-circle point turns, so the loop closes.
paint::Gradient mesh_lights(const project::Backdrop::Animated& a,
                            const std::vector<std::array<float, 3>>& colors,
                            const PatternClock& clock) {
  paint::Gradient out;
  out.kind = paint::GradientKind::MeshLights;
  out.grain = std::clamp(finite_or(a.grain, 0), 0.0f, 1.0f);
  if (!colors.empty()) out.base = colors[0];
  // The first colour is the base and the rest colour the lights, so with one colour or none there
  // is nothing to drift.
  if (colors.size() < 2) return out;
  const std::vector<std::array<float, 3>> palette(colors.begin() + 1, colors.end());
  const float intensity = std::clamp(finite_or(a.intensity, 0.6f), 0.0f, 1.0f);
  for (const auto& l : backdrop::drift_lights(a.seed, clock.circle, finite_or(a.scale, 1), palette,
                                              intensity, 0, 6))
    out.blobs.push_back({l.x, l.y, l.radius, l.alpha, l.r, l.g, l.b});
  return out;
}

}  // namespace

std::vector<TextStop> backdrop_text_stops(const project::Backdrop::Gradient& g) {
  std::vector<TextStop> out;
  out.reserve(g.stops.size());
  for (const auto& stop : g.stops) out.emplace_back(stop.color, stop.pos);
  return out;
}

// The circle's circumference is seconds * 0.12 * speed, so the point moves at 0.12 * speed per
// second whatever the loop length. A 20 s loop at speed 1 has a radius of 2.4 / (2 pi), about
// 0.38, and round(2.5) = 3 turns. A zero, negative or non-finite speed gives radius, turns and
// phase 0, a still pattern.
PatternClock pattern_clock(qm_core::Time time, qm_core::Time loop_length, float speed) {
  const std::int64_t L = std::max<std::int64_t>(loop_length.us, 1);
  const double s = std::isfinite(speed) ? std::max(double(speed), 0.0) : 0.0;
  std::int64_t rem = time.us % L;
  // The remainder keeps the sign of the time, so -1 s in a 10 s loop is moved to 9 s.
  if (rem < 0) rem += L;
  PatternClock c;
  c.theta = 2 * std::numbers::pi * (double(rem) / double(L));
  const double secs = double(L) / 1e6;
  const double R = secs * 0.12 * s / (2 * std::numbers::pi);
  c.circle = {float(R * std::cos(c.theta)), float(R * std::sin(c.theta))};
  if (s > 0) {
    const double turns = std::round(secs * s * 0.125);
    // A whole number of turns makes the phase meet itself where the loop closes, and at least one
    // keeps a slow pattern moving. The upper bound is tested before the cast because converting a
    // double that does not fit is undefined.
    c.turns = turns >= 4294967295.0 ? 4294967295u : std::max(std::uint32_t(turns), 1u);
  }
  // Wrapped as a double before narrowing, since a large phase held in a float would lose its fine
  // steps.
  c.phase = float(std::fmod(double(c.turns) * c.theta, kPhaseWrap));
  return c;
}

std::optional<draw_list::BackdropPaint> backdrop_paint(const project::Backdrop& backdrop,
                                                       qm_core::Time time, std::uint32_t width,
                                                       std::uint32_t height) {
  // Blur amounts are set for a short edge of 1080: at 3840 x 2160 the factor is 2, and a blur of
  // 10 becomes 20 pixels.
  const float factor = float(std::max(std::min(width, height), 1u)) / 1080.0f;
  if (const auto* g = std::get_if<project::Backdrop::Gradient>(&backdrop)) return gradient(*g);
  if (const auto* image = std::get_if<project::Backdrop::Image>(&backdrop)) {
    if (image->path.empty()) return std::nullopt;
    return paint::Picture{image->path, std::max(finite_or(image->blur, 0), 0.0f) * factor};
  }
  if (const auto* blur = std::get_if<project::Backdrop::Blur>(&backdrop))
    return paint::Blur{std::max(finite_or(blur->amount, 0), 0.0f) * factor};
  const auto* a = std::get_if<project::Backdrop::Animated>(&backdrop);
  if (!a) return std::nullopt;
  std::vector<std::array<float, 3>> colors;
  for (const auto& text : a->colors)
    if (const auto c = rgb(text)) colors.push_back(*c);
  const PatternClock clock = pattern_clock(time, a->loop_length, a->speed);
  if (a->pattern == project::AnimatedPattern::mesh) return mesh_lights(*a, colors, clock);
  paint::Animated out;
  out.colors = std::move(colors);
  out.circle = clock.circle;
  out.phase = clock.phase;
  out.pattern = std::uint32_t(a->pattern);
  out.scale = finite_or(a->scale, 1);
  out.intensity = std::clamp(finite_or(a->intensity, 0.6f), 0.0f, 1.0f);
  out.seed = a->seed;
  out.direction = finite_or(a->angle, 0) * kRad;
  out.grain = std::clamp(finite_or(a->grain, 0), 0.0f, 1.0f);
  return out;
}

}  // namespace qm_engine::scene

namespace qm_engine::backdrop {

std::vector<DriftLight> drift_lights(std::uint32_t seed, std::array<float, 2> phases, float size,
                                     const std::vector<std::array<float, 3>>& palette,
                                     float intensity, std::uint32_t first, std::uint32_t end) {
  std::vector<DriftLight> out;
  if (palette.empty()) return out;
  constexpr float kTurn = 6.2831855f;
  const float pa = phases[0], pb = phases[1];
  // The root turns a size of 0.25..4 into a radius factor of 0.5..2.
  const float grow = std::sqrt(std::clamp(std::isfinite(size) ? size : 1.0f, 0.25f, 4.0f));
  for (std::uint32_t i = first; i < end; ++i) {
    // The hash takes the light's own index, not its place in the range, so lights asked for as [3,
    // 6) match the last three of [0, 6).
    const std::uint32_t h = seed * 0x9E3779B9u + i * 0x85EBCA6Bu;
    const auto R = [h](std::uint32_t k) {
      std::uint32_t x = h ^ (k * 0xC2B2AE35u);
      x ^= x >> 15;
      x *= 0x2C1B3C6Du;
      x ^= x >> 12;
      x *= 0x297A2D39u;
      return float((x ^ (x >> 15)) & 0xFFFFFFu) / 16777215.0f;
    };
    const float vx = 1.2f + 1.3f * R(1), vy = 1.2f + 1.3f * R(2);
    const float bx = 0.1f + 0.8f * R(3), by = 0.1f + 0.8f * R(6);
    // The mean of two sines stays within -1..1, so with base points in 0.1..0.9 a light's centre
    // stays within -0.12..1.12 and may pass the canvas edge.
    const float l0 = (std::sin(kTurn * R(4) + pa * vx) + std::sin(kTurn * R(5) + pb * vy)) / 2;
    const float l1 = (std::sin(kTurn * R(7) + pa * vy) + std::sin(kTurn * R(8) + pb * vx)) / 2;
    const auto& c = palette[i % palette.size()];
    out.push_back({bx + 0.22f * l0, by + 0.22f * l1, (0.45f + 0.3f * R(9)) * grow,
                   0.35f + 0.65f * intensity, c[0], c[1], c[2], 0});
  }
  return out;
}

}  // namespace qm_engine::backdrop
