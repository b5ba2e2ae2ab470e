#pragma once

// The project's watermark as one more clip on top of every frame: a text title or a picture
// (a brand logo or a file) in a corner, still, hopping between corners or drifting. The scene
// draws the copy this gives for each frame's time, so motion comes from asking per frame.

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/model/project/project.hpp"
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
std::optional<std::string> watermark_picture_path(const qm_core::model::watermark::Watermark&,
                                                  const std::optional<qm_core::model::brand::Brand>&);

// A copy of the project with the watermark clip on the topmost lane; none when the frame is
// drawn from the project as it is (no watermark, or a picture that can't be read).
std::optional<qm_core::model::project::Project> watermark_overlay(
    const qm_core::model::project::Project&, qm_core::Time time, std::uint32_t width,
    std::uint32_t height);

}  // namespace qm_engine::looks
