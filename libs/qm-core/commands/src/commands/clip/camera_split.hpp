// Where the split camera move puts each layer of its group in depth.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip::camera_move {

// A layer's box centre and size (canvas fractions) and its depth (px at 1080p) once spread.
struct SplitPlacement {
  float centre_x = 0;
  float centre_y = 0;
  float width = 0;
  float height = 0;
  float depth = 0;
  bool operator==(const SplitPlacement&) const = default;
};

// The layer's placement: its own z moved by (level − middle) × spacing; none when `levels`
// (depth level by clip, 0 the front-most) doesn't hold the layer.
std::optional<SplitPlacement> split_layer_placement(const std::map<ClipId, std::uint64_t>& levels,
                                                    float middle, float spacing,
                                                    const model::clip::Clip& layer);

}  // namespace qm_core::commands::clip::camera_move
