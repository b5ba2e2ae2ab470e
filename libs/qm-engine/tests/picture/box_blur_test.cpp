// The box-blur pass: its edge rule and rounding on small lines, and a full blur of a testsrc2
// frame against ffmpeg's boxblur away from the borders (where ffmpeg mirrors instead).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "qm/engine/picture/box_blur.hpp"

namespace qm_engine::picture {
namespace {

TEST(BoxBlur, LinesOfOneChannel) {
  using Bytes = std::vector<std::uint8_t>;
  // Expected values follow from a window of 2 * radius + 1 samples, with positions past an end
  // reading the end sample. For {0, 1, 1} at radius 1, the first sum is 0+0+1 and the second
  // 0+1+1, both giving 0 after division by 3, while the last is 1+1+1 and gives 1.
  const struct {
    const char* name;
    Bytes in;
    std::uint32_t radius;
    Bytes out;
  } cases[] = {
      {"radius 0 copies", {10, 200, 30}, 0, {10, 200, 30}},
      {"one pixel keeps its value", {77}, 5, {77}},
      {"a white pixel in black spreads to 85s", {0, 0, 255, 0, 0}, 1, {0, 85, 85, 85, 0}},
      {"ends repeat: no darkening at the borders", {90, 90, 90, 90}, 3, {90, 90, 90, 90}},
      {"the remainder is dropped", {0, 1, 1}, 1, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    Bytes out(c.in.size(), 0);
    box_blur_pass(c.in, out, std::uint32_t(c.in.size()), 1, c.radius, false, 1);
    EXPECT_EQ(out, c.out) << c.name;
    // The same samples laid out as a picture one pixel wide must blur to the same result down the
    // column.
    Bytes column(c.in.size(), 0);
    box_blur_pass(c.in, column, 1, std::uint32_t(c.in.size()), c.radius, true, 1);
    EXPECT_EQ(column, c.out) << c.name << " (vertical)";
  }
}

TEST(BoxBlur, RgbaChannelsAloneAndShortBuffersLeftAlone) {
  const std::vector<std::uint8_t> in = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0};
  std::vector<std::uint8_t> out(in.size(), 7);
  box_blur_pass(in, out, 3, 1, 1, false);
  // Red is 255, 0, 0 along the row, so the repeated first pixel gives (255+255+0)/3 = 170, then
  // 85, then 0. Alpha is 255, 255, 0 and is averaged like a colour: 255, 170, 85.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{170, 85, 0, 255, 85, 85, 85, 170, 0, 85, 170, 85}));
  std::vector<std::uint8_t> small(4, 7);
  // Three RGBA pixels need 12 bytes of output; with only 4 the pass must write nothing, so the
  // fill of 7 survives.
  box_blur_pass(in, small, 3, 1, 1, false);
  EXPECT_EQ(small, std::vector<std::uint8_t>(4, 7));
}

TEST(BoxBlur, TestsrcAgainstFfmpegBoxblur) {
  namespace ref = compositor::testing;
  constexpr std::uint32_t W = 640, H = 360, R = 4;
  const auto dir = ref::work_dir();
  const auto gray = ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
                                      "format=gray", "frame.gray");
  ASSERT_EQ(gray.size(), W * H);
  const auto blurred = ref::ffmpeg_frame(
      dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
      fmt::format("format=gray,boxblur=luma_radius={}:luma_power=1", R), "blurred.gray");
  ASSERT_EQ(blurred.size(), W * H);
  std::vector<std::uint8_t> across(W * H), out(W * H);
  // The vertical pass reads the horizontal result, so the two together make the full square blur.
  box_blur_pass(gray, across, W, H, R, false, 1);
  box_blur_pass(across, out, W, H, R, true, 1);
  int worst = 0;
  double sum = 0;
  // Skipping R pixels on each side keeps every compared window inside the picture, leaving 632 x
  // 352 pixels where the edge rules cannot matter.
  for (std::uint32_t y = R; y < H - R; ++y)
    for (std::uint32_t x = R; x < W - R; ++x) {
      const int d = std::abs(int(out[y * W + x]) - int(blurred[y * W + x]));
      worst = std::max(worst, d);
      sum += d;
    }
  // Each pass drops its remainder where ffmpeg rounds: at most one level per pass.
  EXPECT_LE(worst, 2);
  EXPECT_LT(sum / double((W - 2 * R) * (H - 2 * R)), 1.0);
}

}  // namespace
}  // namespace qm_engine::picture
