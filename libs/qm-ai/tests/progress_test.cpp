#include "qm/ai/progress.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qm_ai::ProgressEstimate;
using Clock = ProgressEstimate::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The expected values follow the closed form x + (end - x) * 0.9 * (1 - e^(-2t / step)).
double creep(double x, double end, double t, double step) {
  return x + (end - x) * 0.9 * (1.0 - std::exp(-2.0 * t / step));
}

TEST(ProgressEstimate, CreepsTowardsTheEndOfTheStepAndNeverBack) {
  const auto t0 = Clock::now();
  {
    ProgressEstimate e(4, 8, t0);
    EXPECT_FLOAT_EQ(e.update(0.25f, t0 + seconds(8)), 0.25f);  // a real step: 8 s, the new pace
    EXPECT_NEAR(e.update(0.25f, t0 + seconds(12)), creep(0.25, 0.5, 4, 8), 1e-5);
    EXPECT_NEAR(e.update(0.25f, t0 + seconds(12)), 0.3922, 1e-4);
    const float late = e.update(0.25f, t0 + seconds(48));
    EXPECT_NEAR(late, 0.4750, 1e-4);
    EXPECT_LT(late, 0.5f);
    // Going down is ignored, and the value never falls.
    EXPECT_GE(e.update(0.1f, t0 + seconds(49)), late);
  }
  {
    ProgressEstimate e(1, 8, t0);
    e.update(0.5f, t0 + seconds(8));
    EXPECT_NEAR(e.update(0.5f, t0 + seconds(16)), 0.8891, 1e-4);
    EXPECT_FLOAT_EQ(e.update(2.0f, t0 + seconds(17)), 1.0f);
  }
  {
    // A quick step stores a step time of one second.
    ProgressEstimate e(4, 8, t0);
    e.update(0.25f, t0 + milliseconds(200));
    EXPECT_NEAR(e.update(0.25f, t0 + milliseconds(1200)), creep(0.25, 0.5, 1, 1), 1e-5);
    EXPECT_FLOAT_EQ(e.update(std::nanf(""), t0 + milliseconds(1200)),
                    e.update(0.25f, t0 + milliseconds(1200)));
  }
}

}  // namespace
