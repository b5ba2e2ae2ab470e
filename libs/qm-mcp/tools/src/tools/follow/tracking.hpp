// The tool layer's tracker: follows a region of a video clip's picture through its footage
// with the engine's adapting region tracker, and tells for every tracked frame where the clip's
// layer sat on the canvas, so callers can key layers and masks on the canvas even when the clip
// itself moves, zooms or is cropped. The follow and mask tools share it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_engine::scene {
struct ClipBox;
}

namespace qm_mcp::tracking {

using Point = std::array<float, 2>;

// Where a clip's layer sits at one moment, as the frame scene draws it. The layer's own space
// is its drawn picture, 0–1 across and down. A point (x, y) of it lies at
// (map_scale_x·x + map_x, map_scale_y·y + map_y) of the source picture before its quarter
// turns (a negative scale mirrors); on the canvas it lies in the box (fractions of the canvas),
// turned with the box about its centre (`to_canvas`).
struct LayerPlacement {
  qm_core::ClipId clip_id{};
  float map_x = 0;
  float map_y = 0;
  float map_scale_x = 1;
  float map_scale_y = 1;
  float box_x = 0;
  float box_y = 0;
  float box_width = 1;
  float box_height = 1;
  float rotation = 0;       // degrees clockwise about the box's centre, as the canvas shows it
  float canvas_aspect = 1;  // the canvas's width over its height: the box turns in true pixels
  std::int64_t source_time = 0;     // µs in the media file of the frame shown
  std::uint8_t quarter_turns = 0;   // the media's turn as shown, used modulo 4
  bool operator==(const LayerPlacement&) const = default;
};
using FramePlacement = LayerPlacement;

// A point of the layer's own space on the canvas (fractions of it), and back.
Point to_canvas(const LayerPlacement& placement, Point own);
Point from_canvas(const LayerPlacement& placement, Point canvas);

// The placement of a video layer the frame scene drew for the clip (its box as the engine
// placed it: keyed transform, fit, frame style, zoom, camera); the clip's mirror flips go into
// the source map.
LayerPlacement placement_of(const qm_engine::scene::ClipBox& box,
                            const qm_core::model::clip::Clip& clip, float canvas_aspect);

// The clip's layer at timeline time `at` on a canvas of the given size, from the frame scene
// of that moment; none when the scene draws no video layer of the clip then.
std::optional<LayerPlacement> scene_layer_at(const qm_core::model::project::Project& project,
                                             const qm_core::model::clip::Clip& clip,
                                             qm_core::Time at, float canvas_width,
                                             float canvas_height);

// One tracked frame: the region's motion since the key frame as a similarity about the key
// centre (shift in fractions of the source picture, scale, turn in degrees acting on offsets
// whose x is measured in picture heights), with the layer's placement then.
struct TrackSample {
  LayerPlacement placement{};
  std::int64_t source_time = 0;
  float dx = 0;
  float dy = 0;
  float scale = 1;
  float angle = 0;
  float score = 1;
  std::int64_t offset = 0;  // µs from the clip's start, within its duration
  bool operator==(const TrackSample&) const = default;
};

struct RegionTrack {
  std::vector<TrackSample> samples;     // forward run first; the key frame once
  std::vector<double> reached_seconds;  // per run, from the clip's start
  Point centre{};                       // the region's centre in source-picture space
  LayerPlacement key_placement{};
  float aspect = 1;  // the source picture's width over height as shown
  bool lost = false;  // a run ended more than 0.1 s short of where it was sent
};
using TrackOutcome = RegionTrack;

// Told the whole job's share done, 0 to 1.
using Progress = std::function<void(float)>;

// Tracks the region outlined by `points` (the clip's own space) from `at` (µs from the clip's
// start): "forward" to the clip's end, "backward" to its start, any other text both, forward
// first. Errors are the texts the tools answer.
std::expected<RegionTrack, std::string> track_region(
    const qm_core::model::project::Project& project, const qm_core::model::clip::Clip& clip,
    std::span<const Point> points, qm_core::Time at, std::string_view direction,
    const Progress& progress);

// The outline tracker of the mask tools: `track_region` on the outline's points.
std::expected<TrackOutcome, std::string> track_outline(
    const qm_core::model::project::Project& project, const qm_core::model::clip::Clip& clip,
    std::span<const Point> outline, qm_core::Time anchor, std::string_view direction,
    const Progress& progress);

// A point of the clip's own space at the key moment carried to the clip's own space at the
// sample's moment.
Point point_at(const RegionTrack& track, const TrackSample& sample, Point p);
inline Point map_point(const TrackOutcome& track, const TrackSample& sample, Point p) {
  return point_at(track, sample, p);
}

// The even-odd rule; an outline of fewer than three points holds every point.
bool inside_outline(std::span<const Point> outline, Point p);

// Reports run k of n at its own share p as the whole job's share (p + k) / n.
void scale_run_progress(const Progress& progress, int k, int n, float p);

// A tracked box over time.
struct TrackedBox {
  std::int64_t time = 0;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const TrackedBox&) const = default;
};

// The samples from index `from` on, each value the mean over the samples j − k … j + k with
// k = min(radius, j, n − 1 − j): the ends are smoothed less, the first and last stay.
std::vector<TrackedBox> smooth_track(std::span<const TrackedBox> samples, std::size_t radius,
                                     std::size_t from);

}  // namespace qm_mcp::tracking
