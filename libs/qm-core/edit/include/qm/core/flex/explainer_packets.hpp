// The explainer's packets: layers labelled "Packet" that travel a motion path through the
// centres of the layers labelled "Step tile". When a layout moves the tiles, the paths are laid
// through them again.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::flex::explainer {

// Indices in [from, to) of the clips labelled exactly "Packet" that have a motion path.
std::vector<std::size_t> packet_clip_indices(std::span<const model::clip::Clip> clips,
                                             std::size_t from, std::size_t to);

// A tile's centre and half size, in canvas fractions.
using TileBox = std::array<float, 4>;
// The boxes of the clips labelled exactly "Step tile" in scope: every tile with `all_tiles`;
// otherwise the tiles of group `group`, or the ungrouped tiles when no group is given.
std::vector<TileBox> step_tile_boxes(std::span<const model::clip::Clip> clips, bool all_tiles,
                                     const std::optional<GroupId>& group);

// Lays each packet's motion path again through the centres of the tiles in scope as they lie
// now (with `all_tiles` false, the tiles of the packet's own group, or the ungrouped ones for an
// ungrouped packet), in list order. A packet with no tile in scope keeps its path.
void route_packets(std::span<model::clip::Clip> clips, bool all_tiles, float canvas_w,
                   float canvas_h);

}  // namespace qm_core::flex::explainer
