// Keyframe reduction: the kept frames of known tracks, and the error bound of every dropped
// sample against the straight line through the kept keys around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/engine/vector/reduce.hpp"

namespace qm_engine::vector {
namespace {

using Keys = std::vector<std::uint64_t>;

std::vector<float> flat_with_spike(std::size_t n, std::size_t k, float h) {
  std::vector<float> v(n, 0);
  v[k] = h;
  return v;
}

std::vector<float> ramp_then_hold(std::size_t n) {
  std::vector<float> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(float(std::min<std::size_t>(i, 10)));
  return v;
}

TEST(ReduceKeys, KeepsTheFramesALineCannotReach) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> v;
    float tolerance;
    Keys kept;
  } cases[] = {
      {"empty", {}, 0.1f, {}},
      {"one", {5}, 0.1f, {0}},
      {"two", {5, 9}, 0.1f, {0, 1}},
      {"constant", std::vector<float>(100, 3), 0.01f, {0, 99}},
      {"linear ramp",
       [] {
         std::vector<float> v;
         for (int i = 0; i < 1000; ++i) v.push_back(0.5f * float(i));
         return v;
       }(),
       0.01f,
       {0, 999}},
      {"ramp then hold", ramp_then_hold(30), 0.25f, {0, 10, 29}},
      {"spike", flat_with_spike(20, 7, 1), 0.25f, {0, 6, 7, 8, 19}},
      // Nothing can reproduce it, so it is dropped; a line can't run to it either, so the frame
      // before it stays a key.
      {"a lone not-a-number", {0, 1, nan, 3, 4}, 0.01f, {0, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reduce_keys(c.v, c.tolerance), c.kept);
  }
}

TEST(ReduceKeys, PairsAreTestedOnBothAxes) {
  std::vector<Vec2> along_x, bent;
  for (int i = 0; i < 50; ++i) {
    along_x.push_back({float(i) * 3, 7});
    bent.push_back({float(i) * 3, i < 25 ? 0.0f : float(i - 25) * 2});
  }
  EXPECT_EQ(reduce_key_pairs(along_x, 0.25f), (Keys{0, 49}));
  EXPECT_EQ(reduce_key_pairs(bent, 0.25f), (Keys{0, 25, 49}));
}

// Every sample lies within the tolerance of the line through the kept keys around it, the ends
// are kept, and the kept values are the samples themselves (a key never moves a value).
void expect_within_bound(const std::vector<float>& v, float tolerance) {
  const Keys kept = reduce_keys(v, tolerance);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front(), 0u);
  EXPECT_EQ(kept.back(), v.size() - 1);
  for (std::size_t j = 0; j + 1 < kept.size(); ++j) {
    const std::uint64_t a = kept[j], b = kept[j + 1];
    ASSERT_LT(a, b);
    for (std::uint64_t m = a; m <= b; ++m) {
      ASSERT_TRUE(std::isfinite(v[a]) && std::isfinite(v[b])) << "a key that is not a number";
      if (!std::isfinite(v[m])) continue;
      const double line =
          double(v[a]) + double(m - a) / double(b - a) * (double(v[b]) - double(v[a]));
      // The reduction measures in 32-bit floats: a few units in the last place of slack.
      const double slack = 8 * double(std::numeric_limits<float>::epsilon()) *
                           std::max({std::fabs(double(v[a])), std::fabs(double(v[b])), 1.0});
      EXPECT_LE(std::fabs(line - double(v[m])), double(tolerance) + slack)
          << "frame " << m << " between keys " << a << " and " << b;
    }
  }
}

TEST(ReduceKeys, EveryFrameStaysWithinTheBound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::vector<float>> tracks;
  std::vector<float> eased, wave, steps, with_gap;
  for (int i = 0; i <= 600; ++i) {
    const float t = float(i) / 600;
    eased.push_back(1920 * (t < 0.5f ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3.0f) / 2));
    wave.push_back(100 * std::sin(t * 37) + 20 * std::sin(t * 211));
    steps.push_back(float((i / 45) % 3) * 40);
    with_gap.push_back(i == 300 ? nan : 50 * std::cos(t * 9));
  }
  for (const auto* v : {&eased, &wave, &steps, &with_gap})
    for (const float tol : {0.002f, 0.05f, 0.25f, 2.0f}) {
      SCOPED_TRACE(tol);
      expect_within_bound(*v, tol);
    }
}

// A key on a sample that is not a number can't anchor a line: the samples after it keep their
// own keys rather than being dropped all the way to the end.
TEST(ReduceKeys, ANotANumberKeyDoesNotSwallowTheRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v{0, 0, 0, 10, nan, 0, 30, 0, 30, 0};
  const Keys kept = reduce_keys(v, 0.1f);
  for (std::uint64_t k : {5u, 6u, 7u, 8u})
    EXPECT_NE(std::find(kept.begin(), kept.end(), k), kept.end()) << "frame " << k;
}

}  // namespace
}  // namespace qm_engine::vector
