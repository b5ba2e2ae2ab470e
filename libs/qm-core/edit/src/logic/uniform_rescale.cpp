/*
 * Looks for one scale and offset per axis that explains how a set of boxes got from their previous
 * to their current geometry. Medians of the size ratios give the scales, and those scales are then
 * needed to work out the offsets. The result stands only if each usable box agrees with it.
 */
#include "qm/core/logic/uniform_rescale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm_core::logic {

std::optional<UniformRescale> detect_uniform_rescale(std::span<const LayerBox> boxes) {
  std::vector<const LayerBox*> usable;
  for (const LayerBox& b : boxes)
    if (b.prev_width > 0.001f && b.prev_height > 0.001f) usable.push_back(&b);
  if (usable.size() < 2) return std::nullopt;
  std::vector<const LayerBox*> sample;
  for (const LayerBox* b : usable)
    if (!b->skip_estimate) sample.push_back(b);
  // When each usable box is marked to be skipped, they all count after all.
  if (sample.empty()) sample = usable;

  auto median = [](std::vector<float> v) {
    std::sort(v.begin(), v.end());
    // The upper middle for an even count: 1.0 and 2.0 give 2.0.
    return v[v.size() / 2];
  };
  std::vector<float> rx, ry;
  for (const LayerBox* b : sample) {
    rx.push_back(b->width / b->prev_width);
    ry.push_back(b->height / b->prev_height);
  }
  const float sx = median(rx), sy = median(ry);
  if (std::fabs(sx - 1) < 0.02f && std::fabs(sy - 1) < 0.02f) return std::nullopt;
  std::vector<float> ox, oy;
  for (const LayerBox* b : usable) {
    ox.push_back(b->x - b->prev_x * sx);
    oy.push_back(b->y - b->prev_y * sy);
  }
  const float tx = median(ox), ty = median(oy);
  // Skipped boxes are tested here too.
  for (const LayerBox* b : usable) {
    const bool fits = std::fabs((b->width / b->prev_width) / sx - 1) < 0.04f &&
                      std::fabs((b->height / b->prev_height) / sy - 1) < 0.04f &&
                      std::fabs(b->x - (b->prev_x * sx + tx)) < 0.01f &&
                      std::fabs(b->y - (b->prev_y * sy + ty)) < 0.01f;
    if (!fits) return std::nullopt;
  }
  return UniformRescale{sx, tx, sy, ty, std::min(sx, sy)};
}

}  // namespace qm_core::logic
