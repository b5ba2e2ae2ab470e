/*
 * Turns a generator clip into quads at the frame's time. generator_input gathers settings,
 * placement and clip progress into one record, taking the values from the sound analysis for the
 * three audio kinds and from the clip otherwise; generator_layer draws that record, then applies
 * the layer's adjustments to the quads it added.
 */
#include "generators/generator_layer.hpp"

#include <algorithm>
#include <cmath>

#include "generators/audio_levels.hpp"
#include "generators/generators.hpp"
#include "qm/engine/layers/colors.hpp"

namespace qm_engine::generators {

namespace clip = qm_core::model::clip;

std::optional<GeneratorInput> generator_input(const layers::Ctx& c,
                                              const clip::GeneratorContent& g) {
  GeneratorInput in;
  in.kind = std::uint8_t(g.generator);
  if (const auto rgb = layers::parse_hex_rgb_ignoring_alpha(g.color)) in.main = *rgb;
  // The accent follows main unless the clip gives one that parses.
  in.accent = in.main;
  if (g.accent)
    if (const auto rgb = layers::parse_hex_rgb_ignoring_alpha(*g.accent)) in.accent = *rgb;
  in.box = {c.box.x, c.box.y, c.box.w, c.box.h};
  in.density = g.density;
  in.time = float(double(c.local.us) / 1e6) * g.speed;
  in.seed = g.seed;
  in.opacity = c.placed.opacity;
  in.reveal = c.placed.progress;
  // Treating an empty clip as 1 us long avoids dividing by zero.
  in.progress =
      std::clamp(float(double(c.local.us) / double(std::max<std::int64_t>(c.clip.duration.us, 1))),
                 0.0f, 1.0f);
  if (in.kind == kAudioWave || in.kind == kAudioMeter || in.kind == kAudioRing)
    in.values = audio_levels::generator_values(c.project, c.clip, c.local, in.kind);
  else
    in.values = g.values;
  const bool drawable = std::isfinite(in.time) && std::isfinite(in.opacity) &&
                        std::isfinite(in.reveal) &&
                        std::ranges::all_of(in.box, [](float v) { return std::isfinite(v); }) &&
                        std::ranges::all_of(in.values, [](float v) { return std::isfinite(v); });
  if (!drawable) return std::nullopt;
  return in;
}

void generator_layer(const layers::Ctx& c, const clip::GeneratorContent& g) {
  const auto in = generator_input(c, g);
  if (!in) return;
  // Marks where this layer's quads begin, so the adjustment leaves those of earlier layers alone.
  const std::size_t first = c.scene.quads.size();
  render_generator(*in, c.scene);
  for (std::size_t q = first; q < c.scene.quads.size(); ++q)
    c.adjust.apply_to_quad(c.scene.quads[q]);
}

}  // namespace qm_engine::generators
