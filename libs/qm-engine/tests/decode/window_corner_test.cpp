#include "qm/engine/decode/window_corner.hpp"

#include "qm/engine/decode/probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "decode/media_tools.hpp"

namespace {

namespace media = qm_test::media;
namespace decode = qm_engine::decode;

// A recording drawn by ffmpeg: a light window whose top corners are cut black with radius
// `top_left` and `top_right` and whose bottom corners with `bottom` (0: square).
std::filesystem::path window_clip(const std::filesystem::path& dir, const std::string& name, int w,
                                  int h, int top_left, int top_right, int bottom,
                                  const std::string& seconds = "1") {
  // Distance to the nearest vertical and horizontal edge, and the radius of that corner.
  const std::string dx = "min(X,W-1-X)", dy = "min(Y,H-1-Y)";
  const std::string radius = "if(lt(Y,H/2),if(lt(X,W/2)," + std::to_string(top_left) + "," +
                             std::to_string(top_right) + ")," + std::to_string(bottom) + ")";
  const std::string wedge = "lt(" + dx + "," + radius + ")*lt(" + dy + "," + radius +
                            ")*gt(hypot(" + radius + "-" + dx + "-0.5," + radius + "-" + dy +
                            "-0.5)," + radius + ")";
  const auto path = dir / (name + ".mkv");
  media::ffmpeg(
      {"-f", "lavfi", "-i",
       "color=c=0xb4b4b4:s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=10:d=" + seconds,
       "-vf", "format=gray,geq=lum='if(" + wedge + ",0,120+40*sin(X/9))',format=yuv420p", "-c:v",
       "ffv1", path.string()});
  return path;
}

// Dark runs at each corner of a small grey picture: counted from the line's start or end, the
// lines from the top or the bottom, up to the limit.
TEST(WindowCorner, DarkRunsFromEachCorner) {
  // 4 lines of 6 bytes; 28 counts as dark, 29 does not.
  const std::vector<std::uint8_t> grey{
      0,  0,   28, 200, 0,  0,   //
      29, 0,   0,  0,   0,  0,   //
      0,  0,   0,  0,   0,  0,   //
      10, 200, 0,  0,   50, 28,  //
  };
  const struct {
    bool reverse, right;
    std::uint64_t limit;
    std::uint32_t first, end;
    std::vector<std::uint64_t> want;
  } rows[] = {
      {false, false, 6, 0, 4, {3, 0, 6, 1}}, {false, true, 6, 0, 4, {2, 5, 6, 1}},
      {true, false, 6, 0, 4, {1, 6, 0, 3}},  {true, true, 6, 0, 2, {1, 6}},
      {false, false, 2, 0, 4, {2, 0, 2, 1}},  // at most the limit
      {false, false, 6, 2, 3, {6}},
  };
  for (const auto& r : rows)
    EXPECT_EQ(decode::corner_runs(grey, 6, r.limit, r.reverse, r.right, r.first, r.end), r.want)
        << r.reverse << r.right << " limit " << r.limit << " from " << r.first;
}

TEST(WindowCorner, RadiusOfRecordedCorners) {
  const auto dir = media::work_dir();
  struct Case {
    std::string name;
    int w, h, tl, tr, bottom;
    float want;  // share of the width; negative: none
  } cases[] = {
      {"rounded12", 1280, 720, 12, 12, 12, 12.0f / 1280},
      {"rounded_top_only", 640, 360, 16, 16, 0, 16.0f / 640},
      {"square", 640, 360, 0, 0, 0, 0},
      {"mismatched", 640, 360, 10, 30, 10, 0},
  };
  for (const auto& c : cases) {
    const auto path = window_clip(dir, c.name, c.w, c.h, c.tl, c.tr, c.bottom);
    const auto got = decode::detect_window_corner(path.string());
    ASSERT_TRUE(got) << c.name;
    EXPECT_NEAR(*got * float(c.w), c.want * float(c.w), 1.0f) << c.name;
    if (c.want == 0) {
      EXPECT_EQ(*got, 0.0f) << c.name;
    }
  }
  // Too small to look at, and a file that cannot be read: nothing.
  EXPECT_FALSE(decode::detect_window_corner(window_clip(dir, "tiny", 40, 40, 4, 4, 4).string()));
  EXPECT_FALSE(decode::detect_window_corner((dir / "none.mkv").string()));
  // Shorter than half a second: its first frame is used.
  const auto brief = window_clip(dir, "brief", 640, 360, 14, 14, 14, "0.2");
  const auto got = decode::detect_window_corner(brief.string());
  ASSERT_TRUE(got);
  EXPECT_NEAR(*got * 640, 14.0f, 1.0f);
}

TEST(WindowCorner, BlackBorderReachingTheProfileEndIsNoCorner) {
  const std::uint32_t w = 320, h = 240, n = 60;
  std::vector<std::uint8_t> luma(w * h, 150);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < 200; ++x) luma[y * w + x] = 0;
  EXPECT_FALSE(decode::corner_radius_fit(luma, w, h, n, false, false).acceptable);
}

TEST(WindowCorner, OnlyScreenRecordingsAreLookedAt) {
  const auto dir = media::work_dir();
  std::filesystem::create_directories(dir / "media");
  const auto drawn = window_clip(dir, "rounded", 640, 360, 16, 16, 16);
  std::filesystem::copy_file(drawn, dir / "media" / "screen-1.mkv");
  qm_core::model::media::MediaRef screen, camera, logged, seen;
  screen.path = (dir / "media" / "screen-1.mkv").string();
  camera.path = drawn.string();
  logged.path = drawn.string();
  logged.input = "input.json";
  seen.path = screen.path;
  seen.window_corner = 0.5f;
  std::vector<qm_core::model::media::MediaRef> list{screen, camera, logged, seen};
  EXPECT_TRUE(decode::fill_window_corners(list));
  ASSERT_TRUE(list[0].window_corner);
  EXPECT_NEAR(*list[0].window_corner * 640, 16.0f, 1.0f);
  EXPECT_FALSE(list[1].window_corner) << "not a recording";
  EXPECT_TRUE(list[2].window_corner) << "a recording with an input log";
  EXPECT_EQ(list[3].window_corner, 0.5f) << "looked at before";
  EXPECT_FALSE(decode::fill_window_corners(list)) << "nothing left to look at";
}

// The probe measures the corners of a recording (its input log beside it) and of nothing else.
TEST(WindowCorner, ProbeOfARecordingKeepsItsCorner) {
  const auto dir = media::work_dir();
  std::filesystem::create_directories(dir / "take");
  const auto drawn = window_clip(dir, "rounded", 640, 360, 20, 20, 20);
  std::filesystem::copy_file(drawn, dir / "take" / "screen.mkv");
  std::ofstream(dir / "take" / "input.json") << "{}";
  const auto recording = qm_engine::probe::probe_media((dir / "take" / "screen.mkv").string());
  ASSERT_TRUE(recording);
  ASSERT_TRUE(recording->window_corner);
  EXPECT_NEAR(*recording->window_corner * 640, 20.0f, 1.0f);
  const auto plain = qm_engine::probe::probe_media(drawn.string());
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->window_corner);
}

}  // namespace
