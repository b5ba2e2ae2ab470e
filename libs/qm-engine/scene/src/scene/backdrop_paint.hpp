#pragma once

// The project's backdrop as one frame's paint for the backdrop pass: colours read from their
// texts, angles in radians, blurs in output pixels, and an animated pattern's time turned into
// a point on a circle and a rolling phase, both periodic in the loop length.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/model/project/backdrop.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/draw_list/backdrop_paint.hpp"
#include "qm/engine/layers/gradient_stops.hpp"

namespace qm_engine::scene {

// None for a video or transparent backdrop, or a picture without a path.
std::optional<draw_list::BackdropPaint> backdrop_paint(
    const qm_core::model::project::Backdrop& backdrop, qm_core::Time time, std::uint32_t width,
    std::uint32_t height);

// The time-circle point and rolling phase of an animated backdrop at a time.
struct PatternClock {
  std::array<float, 2> circle{};
  float phase = 0;
  double theta = 0;  // the loop's angle, 0 to 2 pi
  std::uint32_t turns = 0;
};
PatternClock pattern_clock(qm_core::Time time, qm_core::Time loop_length, float speed);

// A gradient backdrop's stops as colour texts at their positions.
std::vector<TextStop> backdrop_text_stops(const qm_core::model::project::Backdrop::Gradient& g);

}  // namespace qm_engine::scene

namespace qm_engine::backdrop {

// One soft light of the drifting-lights look, as the backdrop shader reads it.
struct DriftLight {
  float x = 0, y = 0;  // canvas fractions
  float radius = 0;    // fraction of the canvas's long edge
  float alpha = 0;
  float r = 0, g = 0, b = 0;
  float unused = 0;
  bool operator==(const DriftLight&) const = default;
};

// Lights [first, end) drifting from their seeded base points by the phases (the time-circle
// point); `size` is taken within 0.25..4, colours come round the palette (which must not be
// empty).
std::vector<DriftLight> drift_lights(std::uint32_t seed, std::array<float, 2> phases, float size,
                                     const std::vector<std::array<float, 3>>& palette,
                                     float intensity, std::uint32_t first, std::uint32_t end);

}  // namespace qm_engine::backdrop
