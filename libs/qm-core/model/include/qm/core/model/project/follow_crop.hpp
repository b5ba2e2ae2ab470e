// Crops that follow a subject: how much of a clip's media shows when it covers a box of the
// canvas, and the sparse pan keys that keep a tracked subject inside that window (a dead zone
// around the window's centre, then a fixed glide).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {

struct Project;

// Where the subject is at one moment: seconds of the media, centre as shares of its frame.
struct SubjectSample {
  double t = 0;
  float x = 0.5f;
  float y = 0.5f;
  bool operator==(const SubjectSample&) const = default;
};

// Pans in -1 .. 1 (-1: the window at the left or top edge of the media); 0 on an axis the
// window covers. `t`: seconds of the media.
struct PanKey {
  double t = 0;
  float px = 0;
  float py = 0;
  bool operator==(const PanKey&) const = default;
};

// The same in the clip's own time.
struct ClipPanKey {
  Time at{};
  float px = 0;
  float py = 0;
  bool operator==(const ClipPanKey&) const = default;
};

// The whole-pixel canvas of an aspect: 1080 on the short side, the long side (1080 x long /
// short + 1) made even.
std::pair<std::uint32_t, std::uint32_t> pixel_canvas(const Aspect& aspect);

// The pan that puts a window of size `c` around position `v`, and the window's centre for a pan.
float pan_of(float v, float c);
float window_centre(float pan, float c);

// The visible shares (width, height) of the clip's media when it covers a box of `box_w` x
// `box_h` canvas shares; none without media of a known size.
std::optional<std::pair<float, float>> media_crop_window(const Project& project,
                                                         const clip::Clip& clip, float box_w,
                                                         float box_h);

// Pan keys in media seconds for a window of (cw, ch) following the samples.
std::vector<PanKey> follow_pan_keys(std::span<const SubjectSample> samples, float cw, float ch);

// The same keys in the clip's time: those inside the clip's stretch of its media only.
std::vector<ClipPanKey> clip_follow_keys(const clip::Clip& clip,
                                         std::span<const SubjectSample> samples, float cw,
                                         float ch);

}  // namespace qm_core::model::project
