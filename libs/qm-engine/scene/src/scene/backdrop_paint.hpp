#pragma once

// The project's backdrop as one frame's paint for the backdrop pass: colours read from their
// texts, angles in radians, blurs in output pixels, and an animated pattern's time turned into
// a point on a circle and a rolling phase, both periodic in the loop length.

#include <cstdint>
#include <optional>

#include "qm/core/model/project/backdrop.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/draw_list/backdrop_paint.hpp"

namespace qm_engine::scene {

// None for a video or transparent backdrop, or a picture without a path.
std::optional<compositor::BackdropPaint> backdrop_paint(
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

}  // namespace qm_engine::scene
