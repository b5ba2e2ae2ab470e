#include "qm/engine/track/region_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decode/media_tools.hpp"
#include "track/region_follow.hpp"
#include "stabilize/frames.hpp"

namespace {

namespace track = qm_engine::track;
namespace frames = qm_test::frames;

constexpr int kW = 320;
constexpr int kH = 180;
constexpr int kFrames = 120;
constexpr float kPi = 3.14159265f;

// A 64 x 64 patch of smooth random texture that turns three degrees a frame, grows to 1.3 times its
// size and drifts across a plain background: its centre per frame is known.
struct Patch {
  std::vector<float> texture;  // 64 x 64
  float sample(float u, float v) const {  // u, v in 0..64, bilinear
    const float x = std::clamp(u, 0.0f, 63.0f), y = std::clamp(v, 0.0f, 63.0f);
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, 63), y1 = std::min(y0 + 1, 63);
    const float fx = x - float(x0), fy = y - float(y0);
    const auto at = [&](int i, int j) { return texture[std::size_t(j) * 64 + std::size_t(i)]; };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
  }
};

Patch make_patch() {
  std::mt19937 rng(19);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> coarse(8 * 8);
  for (auto& v : coarse) v = 40 + 180 * u(rng);
  Patch p;
  p.texture.resize(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Smooth bilinear upsampling of the coarse grid: texture without aliasing when turned.
      const float gx = std::min(float(x) / 9.0f, 6.999f), gy = std::min(float(y) / 9.0f, 6.999f);
      const int ix = int(gx), iy = int(gy);
      const float fx = gx - float(ix), fy = gy - float(iy);
      const auto c = [&](int i, int j) { return coarse[std::size_t(j) * 8 + std::size_t(i)]; };
      const float top = c(ix, iy) + (c(ix + 1, iy) - c(ix, iy)) * fx;
      const float bottom = c(ix, iy + 1) + (c(ix + 1, iy + 1) - c(ix, iy + 1)) * fx;
      p.texture[std::size_t(y) * 64 + std::size_t(x)] = top + (bottom - top) * fy;
    }
  return p;
}

struct Pose {
  float x, y, scale, turn;
};
Pose pose_at(int k) {
  return {110.0f + 0.8f * float(k), 90.0f + 20.0f * std::sin(float(k) / 20.0f),
          1.0f + 0.3f * float(k) / float(kFrames - 1), 3.0f * float(k) * kPi / 180.0f};
}

std::filesystem::path turning_patch_clip(const std::filesystem::path& dir) {
  const Patch patch = make_patch();
  return frames::encode(dir, "turning", kW, kH, kFrames, 30, [&](int k, frames::Gray& g) {
    const Pose p = pose_at(k);
    const float c = std::cos(p.turn), s = std::sin(p.turn);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The frame point back in the patch's own space.
        const float ox = float(x) + 0.5f - p.x, oy = float(y) + 0.5f - p.y;
        const float u = (c * ox + s * oy) / p.scale + 32, v = (-s * ox + c * oy) / p.scale + 32;
        const bool inside = u >= 0 && u < 64 && v >= 0 && v < 64;
        g.pixels[std::size_t(y) * kW + std::size_t(x)] =
            std::uint8_t(std::lround(inside ? patch.sample(u, v) : 128.0f));
      }
  });
}

// The adapting tracker keeps a turning, growing patch within 2 px over 120 frames; the fixed
// first-frame follower loses it or strays.
TEST(RegionTracker, FollowsATurningGrowingPatchWhereTheFixedFollowerFails) {
  const auto dir = qm_test::media::work_dir();
  const auto path = turning_patch_clip(dir);
  const Pose p0 = pose_at(0);
  // The tracker's picture sample i averages frame pixels i and i + 1, so it stands at frame
  // position i + 1: the box is drawn so that its centre is the patch's own.
  const track::TrackBox box{(p0.x - 1 - 32) / kW, (p0.y - 1 - 32) / kH, 64.0f / kW, 64.0f / kH};
  const std::int64_t end_us = std::int64_t(kFrames - 1) * 1'000'000 / 30;

  int reported = 0;
  auto got = track::track_region(
      path.string(), 0, end_us, box, [](float, float) { return true; },
      [&](float f) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        ++reported;
        return false;
      });
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), std::size_t(kFrames)) << "the whole run, nothing lost";
  EXPECT_EQ(reported, kFrames - 1);
  float worst = 0;
  for (int k = 0; k < kFrames; ++k) {
    const auto& s = (*got)[std::size_t(k)];
    const Pose p = pose_at(k);
    const float ex = s.dx * kW - (p.x - p0.x), ey = s.dy * kH - (p.y - p0.y);
    worst = std::max(worst, std::hypot(ex, ey));
    EXPECT_LT(std::hypot(ex, ey), 2.0f) << "frame " << k;
  }
  const auto& last = got->back();
  EXPECT_NEAR(last.scale, pose_at(kFrames - 1).scale, 0.1f);
  EXPECT_NEAR(last.rotation, 3.0f * float(kFrames - 1), 8.0f) << "degrees";
  RecordProperty("worst_px", std::to_string(worst));

  // The fixed-template follower on the same footage.
  auto old = track::video_track_region(
      path.string(), 0, end_us, {box.x, box.y, box.width, box.height},
      [](float, float) { return true; }, [](float) { return true; });
  bool kept = old.has_value() && old->size() >= std::size_t(kFrames);
  if (kept)
    for (int k = 0; k < kFrames; ++k) {
      const auto& s = (*old)[std::size_t(k)];
      const Pose p = pose_at(k);
      if (std::hypot(s.dx * kW - (p.x - p0.x), s.dy * kH - (p.y - p0.y)) >= 2.0f) kept = false;
    }
  EXPECT_FALSE(kept) << "the fixed follower was expected to lose the patch";
}

TEST(RegionTracker, CancelAndMissingFramesAreErrors) {
  const auto dir = qm_test::media::work_dir();
  const auto path = frames::encode(dir, "short", 64, 64, 5, 30, [](int k, frames::Gray& g) {
    for (std::size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = std::uint8_t((i * 7 + k) % 251);
  });
  const track::TrackBox box{0.25f, 0.25f, 0.5f, 0.5f};
  const auto all = [](float, float) { return true; };
  auto cancelled =
      track::track_region(path.string(), 0, 1'000'000, box, all, [](float) { return true; });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "cancelled");
  auto missing = track::track_region((dir / "none.mkv").string(), 0, 1'000'000, box, all, {});
  EXPECT_FALSE(missing);
  // A flat region scores 0 everywhere: lost right after the start, a one-sample track.
  const auto flat = frames::encode(dir, "flat", 64, 64, 5, 30, [](int, frames::Gray& g) {
    std::fill(g.pixels.begin(), g.pixels.end(), 100);
  });
  auto one = track::track_region(flat.string(), 0, 1'000'000, box, all, {});
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->size(), 1u);
}

}  // namespace
