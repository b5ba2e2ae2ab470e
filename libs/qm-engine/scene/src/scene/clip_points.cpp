/*
 * Maps points on the frame to points on a clip's media by undoing the clip's placement at each
 * query's own time. Queries that get no answer are dropped, so results must be matched by their
 * local time, not by index.
 */
#include "qm/engine/scene/clip_points.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/time/saturating.hpp"

namespace qm_engine::scene {

namespace {

// Keeps a box side of zero from dividing by zero; a tiny negative side comes back positive.
float at_least_tiny(float side) {
  constexpr float kTiny = 0.000001f;
  return std::fabs(side) < kTiny ? kTiny : side;
}

}  // namespace

std::array<float, 2> frame_point_to_media(const ClipBox& box, std::array<float, 2> point) {
  const auto [x, y] = point;
  std::array<float, 2> turned{x, y};
  // Only the low two bits count, so 5 turns act as 1: (0.2, 0.3) then becomes (0.7, 0.2).
  switch (box.quarter_turns & 3) {
    case 1:
      turned = {1 - y, x};
      break;
    case 2:
      turned = {1 - x, 1 - y};
      break;
    case 3:
      turned = {y, 1 - x};
      break;
    default:
      break;
  }
  std::array<float, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const float in_frame = (turned[i] - box.rect[i]) / at_least_tiny(box.rect[i + 2]);
    // The clamp is to the whole media, not to the `source` window, so a point outside the box can
    // land beyond that window.
    out[i] = std::clamp(in_frame * box.source[i + 2] + box.source[i], 0.0f, 1.0f);
  }
  return out;
}

std::vector<ClipMediaPoint> clip_points_to_media(const qm_core::model::project::Project& project,
                                                 const qm_core::model::clip::Clip& clip,
                                                 std::int64_t last_local_us,
                                                 std::span<const ClipPointQuery> queries) {
  std::vector<ClipMediaPoint> out;
  for (const ClipPointQuery& q : queries) {
    if (q.local_us < 0 || q.local_us > last_local_us) continue;
    const Time at = qm_core::time::saturating_add(clip.start, Time{q.local_us});
    const auto box = clip_box_at(project, clip.id, at, 64, 36);
    if (!box) continue;
    out.push_back({q.local_us, frame_point_to_media(*box, q.point)});
  }
  return out;
}

}  // namespace qm_engine::scene
