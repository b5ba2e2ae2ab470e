// The adapting region tracker: follows a box (optionally narrowed to a shape) of a video file
// from one moment towards another, frame by frame, matching two templates of sampled
// intensities (one fixed on the first frame, one that slowly takes on the region's current
// look) by normalised cross-correlation over translation, scale and rotation. A region that
// turns or changes size is kept where a single fixed template would lose it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::track {

// One processed frame: the region centre's shift from its start (shares of the frame's width
// and height), its size against the start, its turn in degrees (+x towards +y) and the match
// quality 0–1.
struct TrackSample {
  std::int64_t time = 0;  // µs in the file
  float dx = 0;
  float dy = 0;
  float scale = 1;
  float rotation = 0;
  float confidence = 1;
  bool operator==(const TrackSample&) const = default;
};

// The working picture of a frame: its luma reduced to at most 480 samples across.
struct TrackPicture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<float> values;
  std::int64_t time = 0;

  static TrackPicture from_frame(const decode::DecodedFrame& frame);
  // Bilinear, with the point clamped into the picture.
  float sample(float x, float y) const;
};

struct TrackPose {
  float x = 0;
  float y = 0;
  float scale = 1;
  float rotation = 0;  // radians
};

struct TrackTemplate {
  std::vector<float> values;
  std::vector<std::pair<float, float>> offsets;  // picture pixels from the centre

  static std::vector<float> values_at(const TrackPicture& picture, const TrackPose& pose,
                                      const std::vector<std::pair<float, float>>& offsets);
  // Normalised cross-correlation of the posed template with the picture; 0 on flat patches.
  float score(const TrackPicture& picture, const TrackPose& pose) const;
};

// Whether a point (u, v), each −0.5..0.5 across the box, belongs to the tracked shape.
using ShapeTest = std::function<bool(float u, float v)>;
// Told the share done before each frame; answers true to cancel the whole call.
using TrackProgress = std::function<bool(float fraction)>;

struct TrackBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Follows the box from the frame showing at `start` towards `target` (held to a minute either
// way); forward runs take frames up to 50 ms past the target, backward ones down to 50 ms
// before it. The list starts with the start frame and ends at the last frame that matched.
// Errors: the decoder's text, "no frames there", "cancelled".
std::expected<std::vector<TrackSample>, std::string> track_region(const std::string& path,
                                                                  std::int64_t start,
                                                                  std::int64_t target, TrackBox box,
                                                                  const ShapeTest& shape,
                                                                  const TrackProgress& progress);

}  // namespace qm_engine::track
