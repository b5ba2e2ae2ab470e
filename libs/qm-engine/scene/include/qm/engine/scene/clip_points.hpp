// Points given on the output frame turned into places on a clip's media, through where the
// frame's scene puts the clip.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

struct ClipPointQuery {
  std::int64_t local_us = 0;      // from the clip's start
  std::array<float, 2> point{};   // on the output frame, 0–1
};

struct ClipMediaPoint {
  std::int64_t local_us = 0;
  std::array<float, 2> point{};  // on the media, 0–1
  bool operator==(const ClipMediaPoint&) const = default;
};

// The frame point on the media shown in `box`: turned by its quarter turns, taken into its
// frame rectangle (a side under 0.000001 counts as that), onto its shown part of the media and
// held to 0–1.
std::array<float, 2> frame_point_to_media(const ClipBox& box, std::array<float, 2> point);

// In query order, the queries from 0 up to `last_local_us` whose clip the scene places at that
// time (a 64 × 36 frame at the clip's start plus the local time); the others give nothing.
std::vector<ClipMediaPoint> clip_points_to_media(const qm_core::model::project::Project& project,
                                                 const qm_core::model::clip::Clip& clip,
                                                 std::int64_t last_local_us,
                                                 std::span<const ClipPointQuery> queries);

}  // namespace qm_engine::scene
