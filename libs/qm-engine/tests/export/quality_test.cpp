/*
 * Runs tables of encode requests through apply_encoding under two rule sets, window and tool
 * server, and compares the resulting settings with literal numbers. Both tests share one checking
 * loop, so a new case is just a row: the request first, then the expected settings.
 */
#include "qm/engine/export/quality.hpp"

#include <gtest/gtest.h>

namespace qm_engine::export_ {
namespace {

struct Case {
  EncodeRequest request;
  std::uint32_t width, height, fps;
  std::uint8_t quality;
  // False when the request carries its own bitrate; without one it is true, yet a computed bitrate
  // is still expected.
  bool constant_quality;
  std::uint64_t bitrate;
};

void expect_settings(const QualityRules& rules, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    ExportSettings s;
    // Set before the call so the last check can show that apply_encoding leaves the path alone.
    s.path = "/kept.mp4";
    apply_encoding(s, c.request, rules);
    const std::string what =
        std::string(c.request.quality) + " " + std::to_string(c.request.width) + "x" +
        std::to_string(c.request.height) + " @" + std::to_string(c.request.fps);
    EXPECT_EQ(s.width, c.width) << what;
    EXPECT_EQ(s.height, c.height) << what;
    EXPECT_EQ(s.fps, c.fps) << what;
    EXPECT_EQ(s.quality, c.quality) << what;
    EXPECT_EQ(s.constant_quality, c.constant_quality) << what;
    EXPECT_EQ(s.bitrate, c.bitrate) << what;
    EXPECT_EQ(s.path, "/kept.mp4") << what;
  }
}

// Bitrate grows more slowly than frame rate here: 1080p standard goes from 8'000'000 at 30 fps to
// 27'857'618 at 240, about 3.5 times for eight times the frames.
TEST(ExportQuality, WindowRequests) {
  expect_settings(window_quality_rules,
                  {
                      {{"standard", 1920, 1080, 30, {}}, 1920, 1080, 30, 80, true, 8'000'000},
                      {{"web", 1280, 720, 60, {}}, 1280, 720, 60, 75, true, 3'803'933},
                      // Odd sides are written even; the rate is of the sides asked for.
                      {{"high", 1081, 1921, 24, {}}, 1080, 1920, 24, 85, true, 10'509'186},
                      {{"max", 3840, 2160, 0, {}}, 3840, 2160, 1, 90, true, 8'443'222},
                      // An unknown name is standard; the window sets no fastest rate.
                      {{"fancy", 1920, 1080, 240, {}}, 1920, 1080, 240, 80, true, 27'857'618},
                      {{"high", 1920, 1080, 30, 2'500'000}, 1920, 1080, 30, 85, false, 2'500'000},
                      {{"web", 2, 2, 1, {}}, 2, 2, 1, 75, true, 9},
                  });
}

// Expected rates are 0.16 bits per pixel, held within 4'000'000 to 10'000'000: 1920 * 1080 * 30 *
// 0.16 = 9'953'280. A requested bitrate of 1 skips that floor. The 8192 case has 8'053'063'680
// pixels a second, more than 32 bits hold.
TEST(ExportQuality, ToolServerRequests) {
  expect_settings(tool_quality_rules,
                  {
                      {{"standard", 1920, 1080, 30, {}}, 1920, 1080, 30, 80, true, 9'953'280},
                      {{"web", 1280, 720, 60, {}}, 1280, 720, 60, 65, true, 8'847'360},
                      {{"max", 3840, 2160, 240, {}}, 3840, 2160, 120, 100, true, 10'000'000},
                      {{"high", 320, 180, 0, {}}, 320, 180, 1, 90, true, 4'000'000},
                      {{"", 1080, 1920, 25, {}}, 1080, 1920, 25, 80, true, 8'294'400},
                      {{"web", 1920, 1080, 30, 1}, 1920, 1080, 30, 65, false, 1},
                      {{"max", 8192, 8192, 120, {}}, 8192, 8192, 120, 100, true, 10'000'000},
                  });
}

}  // namespace
}  // namespace qm_engine::export_
