/*
 * Runs one table of cases through percentile, which reads a ring in arrival order and returns the
 * value at a rank of its sorted values. The rank is q times (n - 1), rounded: for four values and
 * q 0.95 that is 2.85, so rank 3, the value 40. A rank past the end and an empty ring both give 0,
 * while negative and NaN q fall to the first rank.
 */
#include "qm/engine/preview/timing_ring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

namespace {

namespace ring = qm_engine::preview::timing_ring;

// Values in ring order (oldest first), deliberately unsorted; ranks worked out by hand.
TEST(TimingRing, PercentileTakesTheRoundedRankOfTheSortedRing) {
  const std::deque<double> four{40, 10, 30, 20};
  const std::deque<double> five{5, 1, 4, 2, 3};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    // The cases point at the deques, so these are declared before the loop and outlive it.
    const std::deque<double>* values;
    double q, expected;
  };
  const std::deque<double> none;
  const std::deque<double> one{7.5};
  for (const Case& c : {
           Case{"q 0 is the smallest", &four, 0, 10},
           Case{"q 1 is the largest", &four, 1, 40},
           Case{"n 4, q 0.5: rank round(1.5) = 2, the third smallest", &four, 0.5, 30},
           Case{"n 4, q 0.95: rank round(2.85) = 3", &four, 0.95, 40},
           Case{"n 5, q 0.5: the middle", &five, 0.5, 3},
           Case{"n 5, q 0.625: rank 2.5 rounds up", &five, 0.625, 4},
           Case{"n 5, q 0.37: rank 1.48 rounds down", &five, 0.37, 2},
           Case{"a q above 1 reaches past the end: 0, not the largest", &four, 1.5, 0},
           Case{"a q just above 1 still rounds onto the last rank", &four, 1.1, 40},
           Case{"a negative q saturates to the first rank", &four, -2, 10},
           Case{"a NaN q is the first rank", &four, nan, 10},
           Case{"an infinite q is past the end", &four, std::numeric_limits<double>::infinity(), 0},
           Case{"an empty ring", &none, 0.5, 0},
           Case{"one value", &one, 0.95, 7.5},
       })
    EXPECT_EQ(ring::percentile(*c.values, c.q), c.expected) << c.what;
}

}  // namespace
