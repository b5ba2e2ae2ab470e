// The single-template region follower the tools used before the adapting tracker, kept here as
// the reference the tracker's tests measure it against: follows a region of a video file's
// picture from one moment towards another, frame by frame, and tells for each frame how the
// region moved, grew and turned against the first frame.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace qm_engine::track {

// The region in fractions of the file's picture (as decoded, before any turn it is shown with).
struct RegionBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// One followed frame. The shift is the region centre's in fractions of the picture's width and
// height; scale and angle act about the first frame's centre on offsets whose x is measured in
// picture heights.
struct RegionSample {
  std::int64_t source_time = 0;  // µs in the file
  float dx = 0;
  float dy = 0;
  float scale = 1;
  float angle = 0;  // degrees
  float score = 1;  // match quality, 1 for the first frame
  bool operator==(const RegionSample&) const = default;
};

// Whether a box-relative point (−0.5 to 0.5 on each axis) is part of the region.
using RegionShape = std::function<bool(float x, float y)>;
// Told the share of the run done (0 to 1); answers false to stop it.
using RegionProgress = std::function<bool(float fraction)>;

// The region followed from the frame showing at `from_us` towards `to_us`, the end held to
// 60 s either side of the start. A forward run takes frames up to 50 ms past the end, a
// backward run down to 50 ms before it. The list starts with the first frame (no shift, scale
// 1, angle 0) and ends at the last frame that still matched, so it stops short of the end when
// the region is lost. Errors: "no frames there", "cancelled", or the decoder's text.
std::expected<std::vector<RegionSample>, std::string> video_track_region(
    const std::string& path, std::int64_t from_us, std::int64_t to_us, RegionBox box,
    const RegionShape& shape, const RegionProgress& progress);

}  // namespace qm_engine::track
