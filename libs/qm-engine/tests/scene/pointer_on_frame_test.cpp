// Where a recording's pointer lands on the output frame, and the pointer track a copy reframed
// to follow the pointer pans after, against positions worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "decode/media_tools.hpp"
#include "qm/engine/scene/recorded_input.hpp"
#include "scene/input_overlay.hpp"

namespace qm_engine::scene {
namespace {

// A 160 x 90 frame; the pointer goes from a quarter across to three quarters in one second,
// half way down, then steps off the recorded area.
TEST(PointerOnFrame, PlacementsCropsTurnsAndGlides) {
  input_log::InputLog log;
  log.moves = {{0, 0.25f, 0.5f}, {1'000'000, 0.75f, 0.5f}, {2'000'000, 1.05f, 0.5f}};
  RecordingPlacement whole;
  RecordingPlacement corner = whole;  // half size, centred in the top right quarter
  corner.x = 0.5f;
  corner.y = 0.5f;
  corner.width = corner.height = 0.5f;
  RecordingPlacement right_half = whole;  // the recording's right half fills the frame
  right_half.crop_x = 0.5f;
  right_half.crop_width = 0.5f;
  RecordingPlacement mirrored = right_half;  // the right half, turned over across
  mirrored.flip_h = true;
  RecordingPlacement turned = whole;
  turned.rotation = std::numbers::pi_v<float> / 2;
  RecordingPlacement tilted = whole;
  tilted.tilt_y = std::numbers::pi_v<float> / 3;
  // Tilted by 60° about the upright axis: the quarter-across point (40 px left of the middle)
  // comes to 20 px left and 34.641 px deep, seen from 1.8 frame heights (162 px):
  // w = (162 + 34.641) / 162, x = 80 − 20 / w.
  const float tilted_x = 80 - 20 / ((162 + 34.641016f) / 162);
  struct Case {
    const char* what;
    std::int64_t t;
    std::optional<LoopGlide> glide;
    RecordingPlacement placement;
    float perspective;
    std::optional<std::array<float, 2>> expected;
  };
  for (const Case& c : {
           Case{"the whole frame, a quarter across", 0, {}, whole, 1.8f, {{40, 45}}},
           Case{"half way along", 500'000, {}, whole, 1.8f, {{80, 45}}},
           Case{"half size in the top right quarter", 0, {}, corner, 1.8f, {{100, 22.5f}}},
           Case{"the shown right half: three quarters is the middle",
                1'000'000,
                {},
                right_half,
                1.8f,
                {{80, 45}}},
           Case{"the left quarter is cut away", 0, {}, right_half, 1.8f, std::nullopt},
           Case{"a quarter turn brings the left point to the top", 0, {}, turned, 1.8f, {{80, 5}}},
           Case{"tilted away, seen in perspective", 0, {}, tilted, 1.8f, {{tilted_x, 45}}},
           Case{"a perspective of 0 is the usual 1.8", 0, {}, tilted, 0, {{tilted_x, 45}}},
           Case{"a quarter of the way to where the loop starts",
                0,
                LoopGlide{1'000'000, 0.25f},
                whole,
                1.8f,
                {{60, 45}}},
           Case{"before the log starts only the glide's end is known",
                -5,
                LoopGlide{1'000'000, 0.25f},
                whole,
                1.8f,
                {{120, 45}}},
           Case{"a glide of weight 0 is no glide",
                0,
                LoopGlide{1'000'000, 0},
                whole,
                1.8f,
                {{40, 45}}},
           Case{"mirrored: a quarter into the shown half shows three quarters across",
                750'000,
                {},
                mirrored,
                1.8f,
                {{120, 45}}},
           Case{"before the log starts", -5, {}, whole, 1.8f, std::nullopt},
           Case{"off the recorded area", 2'000'000, {}, whole, 1.8f, std::nullopt},
       }) {
    const auto got =
        pointer_on_frame(log, c.t, c.glide, c.placement, c.perspective, false, 0, 160, 90);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_NEAR((*got)[0], (*c.expected)[0], 1e-3) << c.what;
    EXPECT_NEAR((*got)[1], (*c.expected)[1], 1e-3) << c.what;
  }
  // The 2 px margin around the shown part: the right half starts at 0.5, and 2 px of the frame
  // are 0.00625 of the recording.
  input_log::InputLog edge;
  for (const auto& [x, seen] : {std::pair{0.495f, true}, std::pair{0.49f, false}}) {
    edge.moves = {{0, x, 0.5f}};
    EXPECT_EQ(pointer_on_frame(edge, 0, {}, right_half, 1.8f, false, 0, 160, 90).has_value(), seen)
        << x;
  }
}

TEST(PointerTrack, FiveSamplesASecondClampedToTheRecording) {
  const auto path = (qm_test::media::work_dir() / "track.json").string();
  std::ofstream(path) << R"({"moves":[[100000,0.1,0.2],[600000,0.6,1.4],[1000000,0.9,0.5]]})";
  const std::vector<RecordedPointer> expected{
      {100'000, 0.1f, 0.2f}, {300'000, 0.3f, 0.68f},    {500'000, 0.5f, 1},
      {700'000, 0.675f, 1},  {900'000, 0.825f, 0.725f},
  };
  const auto track = pointer_track(path, 1'000'000);
  ASSERT_EQ(track.size(), expected.size());
  for (std::size_t i = 0; i < track.size(); ++i) {
    EXPECT_EQ(track[i].t, expected[i].t) << i;
    EXPECT_NEAR(track[i].x, expected[i].x, 1e-5) << i;
    EXPECT_NEAR(track[i].y, expected[i].y, 1e-5) << i;
  }
  // A recording shorter than its log is followed to its own end only.
  EXPECT_EQ(pointer_track(path, 500'000).size(), 3u);
  EXPECT_TRUE(
      pointer_track((qm_test::media::work_dir() / "no-such.json").string(), 1'000'000).empty());
}

}  // namespace
}  // namespace qm_engine::scene
