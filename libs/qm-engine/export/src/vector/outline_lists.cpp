/*
 * Drops outlines too small to enclose an area and moves paths from a source rectangle into a box
 * centred on the origin.
 */
#include "qm/engine/vector/outline_lists.hpp"

#include <algorithm>

namespace qm_engine::vector {

std::vector<Outline> keep_real_outlines(std::span<const OutlineGroup> groups) {
  std::vector<Outline> out;
  for (const OutlineGroup& group : groups)
    for (const std::optional<Outline>& outline : group)
      if (outline && outline->size() > 2) out.push_back(*outline);
  return out;
}

// rect is left, top, width and height. With left 10, width 100 and W 200, x 60 maps to 0; the
// floor on the size prevents division by zero.
Vec2 map_point_into_box(Vec2 p, const std::array<float, 4>& rect, float W, float H) {
  return {(p.x - rect[0]) / std::max(rect[2], 0.001f) * W - W * 0.5f,
          (p.y - rect[1]) / std::max(rect[3], 0.001f) * H - H * 0.5f};
}

std::vector<BezPath> map_paths_into_box(std::vector<BezPath> paths,
                                        const std::array<float, 4>& rect, float W, float H) {
  for (BezPath& p : paths)
    for (auto* list : {&p.vertices, &p.in_controls, &p.out_controls})
      for (Vec2& v : *list) v = map_point_into_box(v, rect, W, H);
  return paths;
}

}  // namespace qm_engine::vector
