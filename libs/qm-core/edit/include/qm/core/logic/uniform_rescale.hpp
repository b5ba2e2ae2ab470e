// Telling a uniform rescale of a set of layers from their boxes before and after.
#pragma once

#include <optional>
#include <span>

namespace qm_core::logic {

// One layer's box now and before, for `detect_uniform_rescale`.
struct LayerBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool skip_estimate = false;  // left out of the scale estimate
  float prev_x = 0, prev_y = 0, prev_width = 0, prev_height = 0;
};

struct UniformRescale {
  float scale_x = 1, offset_x = 0, scale_y = 1, offset_y = 0, smaller = 1;
  bool operator==(const UniformRescale&) const = default;
};

// The one scale-and-offset that took every usable box from its previous box to its current
// one; none when nothing was scaled or the boxes don't agree.
std::optional<UniformRescale> detect_uniform_rescale(std::span<const LayerBox> boxes);

}  // namespace qm_core::logic
