// The room tone's search for the quietest stretch of a recording.

#include <gtest/gtest.h>

#include <vector>

#include "audio/room_tone.hpp"

namespace qm_engine::audio {
namespace {

// Stereo frames at the given levels (both channels), `frames` of each level in turn.
std::vector<float> steps(std::initializer_list<float> levels, std::size_t frames) {
  std::vector<float> out;
  for (const float level : levels)
    for (std::size_t i = 0; i < 2 * frames; ++i) out.push_back(i % 2 ? -level : level);
  return out;
}

TEST(QuietestWindow, TakesTheEarliestQuietestStartOnTheStepGrid) {
  // Four stretches of 4 frames at 0.5, 0.1, 0.1 and 0.3: windows of 4 frames every 2 frames.
  const auto buffer = steps({0.5f, 0.1f, 0.1f, 0.3f}, 4);
  const double first = window_mean_square(buffer, 0, 4);
  EXPECT_DOUBLE_EQ(first, 0.25);
  struct Case {
    const char* what;
    std::size_t first_start, step, last_start, window;
    std::size_t start;
    double mean_square;
  };
  const double quiet = double(0.1f) * double(0.1f);
  for (const Case& c : {
           Case{"the first quiet window wins over the equal one after it", 0, 2, 12, 4, 4, quiet},
           Case{"a last start before the quiet part keeps the half-quiet window", 0, 2, 2, 4, 2,
                (0.25 + quiet) / 2},
           Case{"a step of 3: 3 is partly loud, 6 the first quiet window", 0, 3, 12, 4, 6, quiet},
           Case{"a last start past the buffer's end stops at the last whole window", 0, 4, 40, 4, 4,
                quiet},
           Case{"no second window fits: the caller's first", 0, 2, 12, 16, 0,
                (0.25 + 2 * quiet + double(0.3f) * double(0.3f)) / 4},
       }) {
    const auto [start, value] =
        quietest_window(c.first_start, window_mean_square(buffer, c.first_start, c.window), c.step,
                        c.last_start, buffer, c.window);
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_NEAR(value, c.mean_square, 1e-12) << c.what;
  }
  // The caller's first value is taken as given: a quieter one than any window keeps the first.
  EXPECT_EQ(quietest_window(0, 0.0, 2, 12, buffer, 4).first, 0u);
}

// The room tone's own sizes: 0.55 s windows every 50 ms over a buffer too short for a second.
TEST(QuietestWindow, ABufferTooShortForASecondWindowGivesTheFirst) {
  const auto buffer = steps({0.2f}, 26400 + 2399);
  const auto [start, value] =
      quietest_window(0, window_mean_square(buffer, 0, 26400), 2400, 2399, buffer, 26400);
  EXPECT_EQ(start, 0u);
  EXPECT_NEAR(value, double(0.2f) * double(0.2f), 1e-9);
}

}  // namespace
}  // namespace qm_engine::audio
