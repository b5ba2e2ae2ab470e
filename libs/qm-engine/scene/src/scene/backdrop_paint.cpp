#include "scene/backdrop_paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm/engine/layers/colors.hpp"

namespace qm_engine::scene {

namespace project = qm_core::model::project;
namespace paint = compositor::paint;

namespace {

constexpr float kRad = 0.017453292f;
constexpr double kPhaseWrap = 402.1238596594935;  // 128 pi

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

std::optional<std::array<float, 3>> rgb(const std::string& text) {
  const auto c = layers::parse_hex_rgba(text);
  if (!c) return std::nullopt;
  return std::array<float, 3>{(*c)[0], (*c)[1], (*c)[2]};
}

paint::Gradient gradient(const project::Backdrop::Gradient& g) {
  paint::Gradient out;
  for (const auto& stop : g.stops)
    if (const auto c = rgb(stop.color))
      out.stops.push_back({(*c)[0], (*c)[1], (*c)[2], finite_or(stop.pos, 0)});
  for (const auto& blob : g.blobs)
    if (const auto c = rgb(blob.color))
      out.blobs.push_back({finite_or(blob.x, 0.5f), finite_or(blob.y, 0.5f),
                           std::max(finite_or(blob.size, 0), 0.0f),
                           std::clamp(finite_or(blob.intensity, 0), 0.0f, 1.0f), (*c)[0], (*c)[1],
                           (*c)[2]});
  using K = paint::GradientKind;
  switch (g.kind) {
    case project::BackdropGradient::linear: out.kind = K::Linear; break;
    case project::BackdropGradient::radial: out.kind = K::Radial; break;
    case project::BackdropGradient::mesh:
      out.kind = g.blobs.empty() ? K::MeshStops : K::MeshLights;
      break;
  }
  out.angle = finite_or(g.angle, 0) * kRad;
  out.grain = std::clamp(finite_or(g.grain, 0), 0.0f, 1.0f);
  if (g.base)
    if (const auto c = rgb(*g.base)) out.base = *c;
  return out;
}

// The mesh pattern's soft lights: one per colour after the base, spaced round an ellipse and
// each carried round it a whole number of turns per loop, so the loop closes.
paint::Gradient mesh_lights(const project::Backdrop::Animated& a,
                            const std::vector<std::array<float, 3>>& colors,
                            const PatternClock& clock) {
  paint::Gradient out;
  out.kind = paint::GradientKind::MeshLights;
  out.grain = std::clamp(finite_or(a.grain, 0), 0.0f, 1.0f);
  if (!colors.empty()) out.base = colors[0];
  const std::size_t m = std::min<std::size_t>(colors.size() > 0 ? colors.size() - 1 : 0, 8);
  const double dir = double(finite_or(a.angle, 0)) * kRad;
  const double scale = std::max(double(finite_or(a.scale, 1)), 0.05);
  const double intensity = std::clamp(double(finite_or(a.intensity, 0.6f)), 0.0, 1.0);
  for (std::size_t k = 0; k < m; ++k) {
    const double spread = 2 * std::numbers::pi * double(k) / double(m);
    const double way = k % 2 == 0 ? 1.0 : -1.0;
    const double turn = spread + dir + way * double(clock.turns) * clock.theta;
    const double wobble = 0.08 * std::sin(double(clock.turns) * clock.theta + 1.7 * double(k) +
                                          double(a.seed % 97));
    const auto& c = colors[k + 1];
    out.blobs.push_back({float(0.5 + (0.3 + wobble) * std::cos(turn)),
                         float(0.5 + (0.26 + wobble) * std::sin(turn)),
                         float(std::clamp(0.45 * scale, 0.05, 2.0)),
                         float(0.55 + 0.45 * intensity), c[0], c[1], c[2]});
  }
  return out;
}

}  // namespace

PatternClock pattern_clock(qm_core::Time time, qm_core::Time loop_length, float speed) {
  const std::int64_t L = std::max<std::int64_t>(loop_length.us, 1);
  const double s = std::isfinite(speed) ? std::max(double(speed), 0.0) : 0.0;
  std::int64_t rem = time.us % L;
  if (rem < 0) rem += L;
  PatternClock c;
  c.theta = 2 * std::numbers::pi * (double(rem) / double(L));
  const double secs = double(L) / 1e6;
  const double R = secs * 0.12 * s / (2 * std::numbers::pi);
  c.circle = {float(R * std::cos(c.theta)), float(R * std::sin(c.theta))};
  if (s > 0) {
    const double turns = std::round(secs * s * 0.125);
    c.turns = turns >= 4294967295.0 ? 4294967295u : std::max(std::uint32_t(turns), 1u);
  }
  c.phase = float(std::fmod(double(c.turns) * c.theta, kPhaseWrap));
  return c;
}

std::optional<compositor::BackdropPaint> backdrop_paint(const project::Backdrop& backdrop,
                                                        qm_core::Time time, std::uint32_t width,
                                                        std::uint32_t height) {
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
