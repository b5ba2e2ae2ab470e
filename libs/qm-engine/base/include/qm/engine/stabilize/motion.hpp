// The camera motion between two frames: each frame reduced to a small grey picture, 16 x 16
// blocks matched between the two, and a trimmed least-squares similarity fit over the matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::stabilize {

// A reduced grey picture: width x height luma samples 0–255, row by row.
struct AnalysisImage {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<float> samples;
};

// One matched block: its centre in the earlier picture, where it went in the later one, and
// how sharp the match was along each axis (0 when not measured).
struct BlockMatch {
  float x = 0;
  float y = 0;
  float dx = 0;
  float dy = 0;
  float sx = 0;
  float sy = 0;
};

// One scalar equation of the motion fit: value ≈ (tx or ty by axis) + u·rot + v·scale.
struct MotionObservation {
  float u = 0;
  float v = 0;
  float value = 0;
  std::uint8_t axis = 0;  // 1: an equation of the x motion, 0: of the y motion
};

struct MotionFit {
  bool ok = false;
  float p0 = 0;  // shift x
  float p1 = 0;  // shift y
  float p2 = 0;  // rotation term
  float p3 = 0;  // scale change
};

// Keeps the observations within `tolerance` of an earlier fit; none keeps all of them.
struct ResidualTest {
  float p0 = 0;
  float p1 = 0;
  float p2 = 0;
  float p3 = 0;
  float tolerance = 0;
};

// The motion of the picture between two frames, in samples of the analysis picture. A point at
// offset (px, py) from the centre moves by (tx − py·rot + px·scale, ty + px·rot + py·scale).
struct FrameMotion {
  float tx = 0;
  float ty = 0;
  float rot = 0;
  float scale = 0;
};

// The frame's luma reduced to at most 192 samples across (a quarter of each box's pixels).
AnalysisImage analysis_image(const decode::DecodedFrame& frame);
// The same from a bare luma plane of `width` x `height` bytes, rows `width` apart.
AnalysisImage analysis_image(std::span<const std::uint8_t> luma, std::uint32_t width,
                             std::uint32_t height);
AnalysisImage half_size(const AnalysisImage& image);

// Sum of absolute differences of the 16 x 16 block at (row0, col0) of `a` against `b` moved by
// (dx, dy); the caller keeps the moved block inside `b`.
float block_sad(std::span<const float> a, std::span<const float> b, std::size_t stride,
                std::int64_t row0, std::int64_t col0, std::int64_t dx, std::int64_t dy);

std::optional<std::vector<BlockMatch>> match_blocks(std::span<const float> a,
                                                    std::span<const float> b, std::uint32_t w,
                                                    std::uint32_t h, std::int32_t pdx,
                                                    std::int32_t pdy, std::int32_t radius);
// The median of the matches' shifts (for an even count, the upper middle one).
std::optional<std::array<float, 2>> median_shift(std::span<const float> a, std::span<const float> b,
                                                 std::uint32_t w, std::uint32_t h, std::int32_t pdx,
                                                 std::int32_t pdy, std::int32_t radius);

MotionFit fit_motion(std::span<const MotionObservation> observations,
                     const std::optional<ResidualTest>& test = std::nullopt);

std::optional<FrameMotion> frame_motion(std::span<const float> earlier,
                                        std::span<const float> later, std::uint32_t w,
                                        std::uint32_t h);

}  // namespace qm_engine::stabilize
