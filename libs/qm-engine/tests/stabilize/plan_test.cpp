/*
 * Tests the stabiliser's smoothing, the plan built from a camera path, and the helpers that extend
 * and store such a path. The smoothing functions are compared with a slow moving average written
 * here, the plan's margins and crops with worked values. One test then takes the chain as a whole:
 * path to plan, plan to correction, correction to crop, and checks that the crop stays inside the
 * picture. The random input uses fixed seeds, so the series are the same on every run.
 */
#include "qm/engine/stabilize/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

namespace {

namespace stab = qm_engine::stabilize;
namespace clip = qm_core::model::clip;

// A plain centred moving average with the window narrowed at both ends, written out the long
// way as a reference.
std::vector<float> naive_box(const std::vector<float>& s, int r) {
  const int n = int(s.size());
  std::vector<float> out(s.size());
  for (int i = 0; i < n; ++i) {
    // The window shrinks equally on both sides, so it stays centred. With 100 samples and r 30,
    // index 10 averages indices 0 to 20, and index 0 is just itself.
    const int e = std::min({r, i, n - 1 - i});
    double sum = 0;
    for (int k = i - e; k <= i + e; ++k) sum += s[std::size_t(k)];
    out[std::size_t(i)] = float(sum / (2 * e + 1));
  }
  return out;
}

TEST(StabilizeSmoothing, GaussianIsThreeCentredBoxesOfTheRightWidth) {
  struct Case {
    float sigma;
    int r;  // expected half-width, 0: unchanged
  };
  std::vector<float> spike(100, 0.0f);
  // The middle spike shows the shape of the smoothing; the different end values show whether the
  // ends are kept.
  spike[50] = 10.0f;
  spike[0] = 1.0f;
  spike[99] = -1.0f;
  for (const Case c : {Case{0.8f, 0}, Case{1.0f, 1}, Case{30.0f, 30}, Case{4.0f, 4}}) {
    auto want = spike;
    // Each pass works on the result of the one before. Half-width 0 skips all three, so the input
    // must come back unchanged, as for sigma 0.8.
    for (int pass = 0; c.r > 0 && pass < 3; ++pass) want = naive_box(want, c.r);
    const auto got = stab::gaussian_smooth(spike, c.sigma);
    ASSERT_EQ(got.size(), spike.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-5) << "sigma " << c.sigma << " sample " << i;
    EXPECT_EQ(got.front(), 1.0f) << "the first sample keeps its value";
    EXPECT_EQ(got.back(), -1.0f) << "the last sample keeps its value";
  }
  const std::vector<float> two{3.0f, 7.0f};
  EXPECT_EQ(stab::gaussian_smooth(two, 20.0f), two) << "two samples are never smoothed";
}

TEST(StabilizeSmoothing, CentredMeansNarrowAtBothEndsOverAnyIndexRange) {
  const std::vector<float> values{4, -2, 9, 1, 0.5f, 7, 3, -6, 2, 8, 5};
  // Running sums with a leading 0: the mean of indices a to b is (sums[b + 1] - sums[a]) / (b - a
  // + 1), so there is one more sum than there are values.
  std::vector<double> sums{0};
  for (float v : values) sums.push_back(sums.back() + double(v));
  // Radius 5 at index 0 is the value itself, at index 2 the mean of indices 0 to 4.
  const auto ends = stab::centered_mean(sums, 5, 0, 3);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0], 4.0f);
  EXPECT_FLOAT_EQ(ends[1], (4 - 2 + 9) / 3.0f);
  EXPECT_FLOAT_EQ(ends[2], (4 - 2 + 9 + 1 + 0.5f) / 5.0f);
  struct Case {
    std::int64_t radius;
    std::size_t first, last;
  };
  // The range runs from first up to but not including last, so 6 to 6 is empty. Radius 40 is wider
  // than the series and must narrow everywhere, and a range starting at 4 must still use the
  // values before it.
  for (const Case c : {Case{0, 0, 11}, Case{2, 0, 11}, Case{3, 4, 9}, Case{40, 0, 11},
                       Case{1, 10, 11}, Case{2, 6, 6}}) {
    const auto want = naive_box(values, int(c.radius));
    const auto got = stab::centered_mean(sums, c.radius, c.first, c.last);
    ASSERT_EQ(got.size(), c.last - c.first) << "radius " << c.radius;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[c.first + i], 1e-6)
          << "radius " << c.radius << " index " << c.first + i;
  }
}

TEST(StabilizeSmoothing, CorridorHoldsTheResultNearTheRawSeries) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
  std::vector<float> raw(200);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = 0.01f * float(i) + jitter(rng);
  const std::vector<float> narrow(raw.size(), 0.3f);
  const std::vector<float> wide(raw.size(), 1000.0f);

  // Too narrow a width to smooth anything: the raw series comes back.
  EXPECT_EQ(stab::smooth_in_corridor(raw, narrow, narrow, 0.8f, false), raw);

  // Locked with room everywhere: the constant mean.
  const auto still = stab::smooth_in_corridor(raw, wide, wide, 30.0f, true);
  const float mean = std::accumulate(raw.begin(), raw.end(), 0.0f) / float(raw.size());
  for (const float v : still) EXPECT_NEAR(v, mean, 1e-4);

  // A narrow corridor: smoothed, yet never further from the raw series than it allows.
  for (const bool locked : {false, true}) {
    const auto got = stab::smooth_in_corridor(raw, narrow, narrow, 15.0f, locked);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // The small extra allows for float rounding at the edge of the corridor.
      EXPECT_LE(got[i], raw[i] + 0.3f + 1e-6f);
      EXPECT_GE(got[i], raw[i] - 0.3f - 1e-6f);
    }
  }
  EXPECT_TRUE(stab::smooth_in_corridor({}, {}, {}, 3.0f, true).empty());
}

TEST(StabilizePlan, MarginsFollowModeStrengthAndAspect) {
  stab::CameraPath path;
  for (int i = 0; i < 90; ++i) {
    path.t.push_back(float(i) / 30.0f);
    path.x.push_back(0);
    path.y.push_back(0);
    path.a.push_back(0);
    path.s.push_back(0);
  }
  struct Case {
    clip::StabilizeMode mode;
    float strength;
    float aspect;
    float margin;
    float rotation_margin;
  };
  // Half the picture's diagonal, measured in widths; times the aspect it is in heights.
  const float h169 = 0.5f * std::sqrt(1.0f / (1.7777778f * 1.7777778f) + 1.0f);
  const Case cases[] = {
      {clip::StabilizeMode::Smooth, 0, 1.7777778f, 0.04f, 0.04f * 0.5f / (1.7777778f * h169)},
      {clip::StabilizeMode::Smooth, 1, 1.7777778f, 0.10f, 0.10f * 0.5f / (1.7777778f * h169)},
      {clip::StabilizeMode::Locked, 0, 1.7777778f, 0.06f, 0.06f * 0.5f / (1.7777778f * h169)},
      {clip::StabilizeMode::Target, 1, 0.5625f, 0.14f,
       0.14f * 0.5f / (0.5f * std::sqrt(1.0f / (0.5625f * 0.5625f) + 1.0f))},
  };
  for (const auto& c : cases) {
    clip::Stabilize s;
    s.mode = c.mode;
    s.strength = c.strength;
    const auto plan = stab::build_plan(path, s, 0, 3, c.aspect);
    // The rotation margin is half the margin divided by the half diagonal, measured in the shorter
    // side. That is 1.02 for 16:9 and 9:16 alike, so a margin of 0.04 gives 0.0196.
    EXPECT_NEAR(plan.margin, c.margin, 1e-6);
    EXPECT_NEAR(plan.rotation_margin, c.rotation_margin, 1e-6);
    // A logarithm of a scale: margin 0.04 gives ln(1 + 0.012 / 0.46), about 0.0257.
    EXPECT_NEAR(plan.zoom_out_margin, std::log(1 + 0.3f * c.margin / (0.5f - c.margin)), 1e-6);
    EXPECT_EQ(plan.dx.size(), path.t.size());
  }
  EXPECT_NEAR(h169, 0.5736f, 1e-4);
}

// Insets of the crop with a correction folded in, against hand-worked values.
TEST(StabilizePlan, CorrectedCropMovesTheZoomedWindowAgainstTheShake) {
  struct Case {
    std::array<float, 4> window;
    float margin;
    stab::Correction c;
    std::array<float, 4> insets;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, 0.04f, {}, {0.04f, 0.04f, 0.04f, 0.04f}},
      {{0, 0, 1, 1}, 0.14f, {}, {0.14f, 0.14f, 0.14f, 0.14f}},
      {{0.1f, 0, 0.8f, 1}, 0.04f, {}, {0.132f, 0.04f, 0.132f, 0.04f}},
      {{0, 0, 1, 1}, 0.04f, {0.01f, 0, 0, 0}, {0.03f, 0.04f, 0.05f, 0.04f}},
      {{0, 0, 1, 1}, 0.10f, {0, 0, 0, std::log(1.25f)}, {0.18f, 0.18f, 0.18f, 0.18f}},
  };
  for (const auto& k : cases) {
    // Insets are left, top, right, bottom. The margin is a share of the window: 0.1 + 0.04 * 0.8 =
    // 0.132. A first value of 0.01 moves the window left by that much. A zoom of ln 1.25 shrinks a
    // width of 0.8 to 0.64, which leaves 0.18 on each side.
    const auto got = stab::corrected_crop(k.window, k.margin, k.c);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[std::size_t(i)], k.insets[std::size_t(i)], 1e-6);
  }
}

// Shake far beyond the margin: the path is smoothed less there, and the corrected window, turned
// by its rotation, never reaches past the source picture.
TEST(StabilizePlan, NoCorrectionShowsPixelsOutsideTheSource) {
  std::mt19937 rng(58);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  stab::CameraPath path;
  for (int i = 0; i < 150; ++i) {
    path.t.push_back(float(i) / 30.0f);
    const float jump = i >= 70 ? 0.3f : 0.0f;  // a sudden move far wider than any margin
    path.x.push_back(jump + 0.05f * u(rng));
    path.y.push_back(0.05f * u(rng));
    path.a.push_back(0.05f * u(rng));
    path.s.push_back(0.05f * u(rng));
  }
  const float aspect = 1.7777778f;
  for (const auto mode : {clip::StabilizeMode::Smooth, clip::StabilizeMode::Locked}) {
    for (const float strength : {0.0f, 0.5f, 1.0f}) {
      clip::Stabilize s;
      s.mode = mode;
      s.strength = strength;
      const auto plan = stab::build_plan(path, s, 0.5f, 4.5f, aspect);
      // Starts before 0.5 and runs past 4.5, so times just outside the planned span are covered
      // too.
      for (float t = 0.4f; t < 4.6f; t += 0.01f) {
        const auto c = stab::plan_correction(plan, path, t);
        const auto in = stab::corrected_crop({0, 0, 1, 1}, plan.margin, c);
        // The window's corners in heights, turned by ±rotation about its centre.
        const float cx = (in[0] + (1 - in[2])) * 0.5f * aspect;
        const float cy = (in[1] + (1 - in[3])) * 0.5f;
        const float hw = (1 - in[0] - in[2]) * 0.5f * aspect;
        const float hh = (1 - in[1] - in[3]) * 0.5f;
        // Both directions are tried, so the test does not depend on which way a positive rotation
        // turns.
        for (const float turn : {c.rotation, -c.rotation})
          for (const float sx : {-1.0f, 1.0f})
            for (const float sy : {-1.0f, 1.0f}) {
              const float px = cx + std::cos(turn) * sx * hw - std::sin(turn) * sy * hh;
              const float py = cy + std::sin(turn) * sx * hw + std::cos(turn) * sy * hh;
              ASSERT_GE(px, -1e-4f) << "t " << t << " strength " << strength;
              ASSERT_LE(px, aspect + 1e-4f) << "t " << t;
              ASSERT_GE(py, -1e-4f) << "t " << t;
              ASSERT_LE(py, 1 + 1e-4f) << "t " << t;
            }
      }
    }
  }
}

TEST(StabilizePlan, CurvesExtendWithTheirEndValues) {
  stab::CameraPath path{{1.0f, 1.1f, 1.2f}, {0, 0.5f, 1}, {2, 3, 4}, {0, 0, 0.1f}, {0, 0, 0}};
  stab::extend_curves(path, false, 1.5f);
  stab::extend_curves(path, true, 0.75f);
  // The samples are 0.1 apart. 1.3, 1.4 and 1.5 are added at the end, and 0.9, 0.8 and 0.7 at the
  // start, where the last step goes past the requested 0.75.
  ASSERT_EQ(path.t.size(), 3u + 3u + 3u);
  EXPECT_NEAR(path.t.front(), 0.7f, 1e-5);
  EXPECT_NEAR(path.t.back(), 1.5f, 1e-5);
  EXPECT_EQ(path.x.front(), 0.0f);
  EXPECT_EQ(path.x.back(), 1.0f);
  EXPECT_EQ(path.a.back(), 0.1f);
  // A single sample has no spacing to continue with, so nothing is added.
  stab::CameraPath one{{1.0f}, {0.2f}, {0}, {0}, {0}};
  stab::extend_curves(one, false, 5.0f);
  EXPECT_EQ(one.t.size(), 1u);
}

TEST(StabilizePath, CompactJsonRoundTrips) {
  // JSON has no NaN, so it is written as null, which the reader then refuses.
  const stab::CameraPath path{{0, 0.033333335f}, {0, 0.1f}, {0, -2.5e-7f}, {0, NAN}, {0, 1}};
  const std::string text = stab::path_json(path);
  EXPECT_EQ(text, R"({"t":[0,0.033333335],"x":[0,0.1],"y":[0,-2.5e-07],"a":[0,null],"s":[0,1]})");
  const auto back = stab::read_camera_path("  " + text + "\n");
  ASSERT_FALSE(back) << "a value that isn't a number is refused";
  const stab::CameraPath finite{{0, 0.033333335f}, {0, 0.1f}, {0, -2.5e-7f}, {0, 0.25f}, {0, 1}};
  const auto again = stab::read_camera_path("  " + stab::path_json(finite) + "\n");
  ASSERT_TRUE(again) << again.error().message;
  // Exact equality: the printed digits must bring back the very same floats.
  EXPECT_EQ(*again, finite);
}

}  // namespace
