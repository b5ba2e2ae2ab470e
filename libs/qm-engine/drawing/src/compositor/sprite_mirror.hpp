// Mirrored sprite instances: the instance's own texture turned over by the shader (flag bits
// in misc.w above the shadow bit) and, for a layer drawn in pieces, each piece's place turned
// over about the layer's middle.
#pragma once

#include <cmath>
#include <vector>

#include "compositor/sprite_pass.hpp"

namespace qm_engine::compositor {

inline constexpr float kMirrorLeftRight = 2, kMirrorTopBottom = 4;

// Turns the instances over about (cx, cy) in the layer's axes (turned by `turn`) and marks
// them for the shader.
inline void mirror_instances(std::vector<Placed>& instances, float cx, float cy, float turn, bool h,
                             bool v) {
  if (!h && !v) return;
  const float c = std::cos(turn), s = std::sin(turn);
  for (Placed& p : instances) {
    const float x = p.rect.x + p.rect.z / 2 - cx, y = p.rect.y + p.rect.w / 2 - cy;
    float u = c * x + s * y, w = -s * x + c * y;
    if (h) u = -u;
    if (v) w = -w;
    p.rect.x = cx + c * u - s * w - p.rect.z / 2;
    p.rect.y = cy + s * u + c * w - p.rect.w / 2;
    p.params.y = 2 * turn - p.params.y;
    p.misc.w += (h ? kMirrorLeftRight : 0) + (v ? kMirrorTopBottom : 0);
  }
}

}  // namespace qm_engine::compositor
