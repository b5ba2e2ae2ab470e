/*
 * Redraws the motion path of each "Packet" clip so that it runs through the centres of the "Step
 * tile" clips in its scope, in clip order. route_packets finds the packets, collects tile boxes
 * for each one and replaces the path points, so it has to run after the tiles have reached their
 * final transforms.
 */
#include "qm/core/flex/explainer_packets.hpp"

#include <algorithm>
#include <cmath>

namespace qm_core::flex::explainer {

namespace {

using model::clip::Clip;

bool labelled(const Clip& c, std::string_view label) { return c.label && *c.label == label; }

}  // namespace

std::vector<std::size_t> packet_clip_indices(std::span<const Clip> clips, std::size_t from,
                                             std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < std::min(to, clips.size()); ++i)
    if (labelled(clips[i], "Packet") && clips[i].motion_path) out.push_back(i);
  return out;
}

// Each box is centre x, centre y, half width, half height: x 0.2 with width 0.4 gives 0.4 and 0.2.
// Unless all_tiles is set, a tile must share the given outer group, and with no group given only
// ungrouped tiles match.
std::vector<TileBox> step_tile_boxes(std::span<const Clip> clips, bool all_tiles,
                                     const std::optional<GroupId>& group) {
  std::vector<TileBox> out;
  for (const Clip& c : clips) {
    if (!labelled(c, "Step tile")) continue;
    const bool in_scope = all_tiles || (c.group ? group && *group == c.group->id : !group);
    if (!in_scope) continue;
    const auto& t = c.transform;
    out.push_back({t.x + t.width / 2, t.y + t.height / 2, t.width / 2, t.height / 2});
  }
  return out;
}

void route_packets(std::span<Clip> clips, bool all_tiles, float canvas_w, float canvas_h) {
  for (std::size_t i : packet_clip_indices(clips, 0, clips.size())) {
    Clip& packet = clips[i];
    const std::optional<GroupId> group =
        !all_tiles && packet.group ? std::optional<GroupId>(packet.group->id) : std::nullopt;
    const std::vector<TileBox> tiles = step_tile_boxes(clips, all_tiles, group);
    // A path needs two points; a tile whose box isn't a number can't be passed through.
    if (tiles.size() < 2 || std::any_of(tiles.begin(), tiles.end(), [](const TileBox& b) {
          return !std::isfinite(b[0]) || !std::isfinite(b[1]);
        }))
      continue;
    auto& path = *packet.motion_path;
    std::vector<model::clip::PathPoint> points;
    for (const TileBox& b : tiles) points.push_back({b[0], b[1], std::nullopt});
    path.points = std::move(points);
    // A canvas without a usable ratio leaves the path's earlier aspect in place.
    if (canvas_w > 0 && canvas_h > 0 && std::isfinite(canvas_w / canvas_h))
      path.aspect = canvas_w / canvas_h;
  }
}

}  // namespace qm_core::flex::explainer
