// The smoothed path a stabilised clip follows: the camera (or target) path, evened out inside a
// corridor as wide as the zoom margin allows, and the correction it gives at a source time. A
// path whose shake needs more than the margin is smoothed less there, so the corrected picture
// never leaves the source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/placement.hpp"
#include "qm/engine/stabilize/camera_path.hpp"

namespace qm_engine::stabilize {

// The compact JSON form of the cache files: {"t":[…],"x":[…],"y":[…],"a":[…],"s":[…]}, floats
// in their shortest form that reads back the same, non-finite values as null.
std::string path_json(const CameraPath& path);
// Appends `path` in the compact form to `out` (for files that hold a path among other values).
void append_path_json(std::string& out, const CameraPath& path);
void append_float_json(std::string& out, float v);
// Readers for files that hold a path among other values: each starts at `at` (white space
// skipped) and moves it past what it read; none on anything else.
std::optional<CameraPath> parse_path_at(std::string_view text, std::size_t& at);
std::optional<float> parse_float_at(std::string_view text, std::size_t& at);
// Skips white space and then `c` when it is there.
bool parse_char_at(std::string_view text, std::size_t& at, char c);

// Gaussian smoothing of a series by three centred box averages.
std::vector<float> gaussian_smooth(std::span<const float> series, float sigma);
// For each index i of [first, last), the mean of the values i − e … i + e of a series of n,
// e = min(radius, i, n − 1 − i) so the window stays centred; `sums` are the series' prefix sums
// (n + 1 entries, the first 0). The indices must lie in the series.
std::vector<float> centered_mean(std::span<const double> sums, std::int64_t radius,
                                 std::size_t first, std::size_t last);
// Each sample i into [raw[i] − low[i], raw[i] + high[i]], in place.
void clamp_to_corridor(std::vector<float>& path, std::span<const float> raw,
                       std::span<const float> low, std::span<const float> high);
// Smoothing alternating with clamping into the corridor; `locked` starts from the mean.
std::vector<float> smooth_in_corridor(std::span<const float> raw, std::span<const float> low,
                                      std::span<const float> high, float sigma, bool locked);

// Extends the path with copies of its first (`at_front`) or last sample, at its mean sample
// spacing (at least 1/120 s), until it reaches `target_time`. Fewer than 2 samples: unchanged.
void extend_curves(CameraPath& path, bool at_front, float target_time);

struct StabilizePlan {
  std::vector<float> dx;
  std::vector<float> dy;
  std::vector<float> rotation;
  std::vector<float> log_scale;
  std::size_t start = 0;  // index in the path of the window's first sample
  float margin = 0;
  float half_diagonal = 0;
  float aspect = 1;
  float rotation_margin = 0;
  float zoom_out_margin = 0;
};

// The correction to apply at one time: shift (shares of the picture's width and height),
// rotation term and log zoom.
struct Correction {
  float x = 0;
  float y = 0;
  float rotation = 0;
  float zoom = 0;
  bool operator==(const Correction&) const = default;
};

// The plan of a clip whose source span is `start`..`end` seconds, for a picture of `aspect`
// (width / height). The path holds at least one sample.
StabilizePlan build_plan(const CameraPath& path, const qm_core::model::clip::Stabilize& setting,
                         float start, float end, float aspect);
// The correction at source time `time` (seconds); zero on an empty path or plan.
Correction plan_correction(const StabilizePlan& plan, const CameraPath& path, float time);

// The clip's crop window (x, y, w, h, shares of the source) with a correction folded in, as
// left, top, right and bottom insets: the window zoomed in by the margin and moved against the
// shake.
std::array<float, 4> corrected_crop(const std::array<float, 4>& window, float margin,
                                    const Correction& c);

}  // namespace qm_engine::stabilize
