#pragma once

// The project's watermark as one more clip on top of every frame: a text title or a picture
// (a brand logo or a file) in a corner, still, hopping between corners or drifting. The scene
// adds the clip this gives for each frame's time, so motion comes from asking per frame.

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"

namespace qm_engine::looks {

struct WatermarkPlacement {
  float x = 0, y = 0;  // top-left, frame fractions
  float opacity = 0;
  bool operator==(const WatermarkPlacement&) const = default;
};

// Where a box of the given size (frame fractions) stands at a time for a frame of `aspect`.
WatermarkPlacement watermark_placement_at(const qm_core::model::watermark::Watermark&,
                                          qm_core::Time t, float box_width, float box_height,
                                          float aspect);
// The picture a watermark shows: its file, or the brand's logo of the chosen variant (the main
// logo standing in); none for text or when the brand has no logo.
std::optional<std::string> watermark_picture_path(
    const qm_core::model::watermark::Watermark&,
    const std::optional<qm_core::model::brand::Brand>&);

// The lane the watermark goes on, put above every other lane of the frame.
inline constexpr qm_core::model::timeline::LaneKey kWatermarkLane{
    qm_core::model::clip::TrackKind::Titles, 9999};

// The entry of the picture the project's watermark shows, probed once a path for the life of the
// process (failures too); none for a text mark or when there is no picture to read. It reads
// the file (and may make the video a large animation is read through), so it is asked before
// frames are built, never while building one.
std::optional<qm_core::model::media::MediaRef> watermark_picture(
    const qm_core::model::project::Project&);

// The watermark as one more clip of a frame at `time`, on `kWatermarkLane`, lasting from 0 to
// `drawn_until` or a second past the time: a title, or the picture `picture` (what
// `watermark_picture` gave). None without a watermark, or when its picture is missing or has no
// size.
std::optional<qm_core::model::clip::Clip> watermark_clip(
    const qm_core::model::project::Project&, const qm_core::model::media::MediaRef* picture,
    qm_core::Time drawn_until, qm_core::Time time, std::uint32_t width, std::uint32_t height);

}  // namespace qm_engine::looks
