/*
 * Tests the geometry and colour conversion of recorded pictures. The layout test checks crop and
 * output size for a source of 1921x1081. The conversion test has ffmpeg draw a picture and convert
 * it to NV12, runs the same pixels through to_nv12(), and compares the planes; it therefore needs
 * ffmpeg to be runnable.
 */
#include "record/picture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "rig/private_session.hpp"

namespace qm_capture::record {
namespace {

namespace fs = std::filesystem;

TEST(PictureLayout, CutsToTheAreaAndScalesToTheLargestWidthAtEvenSizes) {
  struct Case {
    std::optional<Area> area;
    std::optional<std::uint32_t> max_width;
    std::optional<Layout> expected;
  };
  // The crop grows outward to whole pixels: 100.5 to 500.5 becomes 100 to 501, so 401 wide, and
  // the output drops to the even 400. An area past the edge is clipped: 1921 - 1800 = 121, giving
  // 120. A largest width of 1600 gives 1600 * 1081 / 1921, about 900; 4000 doesn't enlarge. An
  // area outside the source, or one too small for an even size, has no layout.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Layout{{0, 0, 1921, 1081}, 1920, 1080}},
      {std::nullopt, 1600, Layout{{0, 0, 1921, 1081}, 1600, 900}},
      {std::nullopt, 4000, Layout{{0, 0, 1921, 1081}, 1920, 1080}},
      {Area{100.5, 50, 400, 300}, std::nullopt, Layout{{100, 50, 401, 300}, 400, 300}},
      {Area{1800, 1000, 500, 500}, std::nullopt, Layout{{1800, 1000, 121, 81}, 120, 80}},
      {Area{3000, 0, 10, 10}, std::nullopt, std::nullopt},
      {Area{0, 0, 1, 1}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = layout_for(1921, 1081, c.area, c.max_width);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->crop.x, c.expected->crop.x);
    EXPECT_EQ(got->crop.y, c.expected->crop.y);
    EXPECT_EQ(got->crop.width, c.expected->crop.width);
    EXPECT_EQ(got->crop.height, c.expected->crop.height);
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->height, c.expected->height);
  }
}

// Stream buffer iterators keep bytes that look like whitespace. A file that can't be opened reads
// as empty, which the size checks in the test catch.
std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PictureConversion, MatchesFfmpegsBt709LimitedRangeNv12) {
  char pattern[] = "/tmp/qm-capture-picture-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const fs::path dir = pattern;
  // Both sizes are even, so the layout keeps the full picture and no scaling blurs the comparison.
  const std::uint32_t w = 64;
  const std::uint32_t h = 36;
  // Running both byte orders shows up a mix-up of red and blue.
  for (const char* format : {"bgr0", "rgb0"}) {
    const fs::path rgb = dir / (std::string(format) + ".raw");
    const fs::path nv12 = dir / (std::string(format) + ".nv12");
    // A smooth picture, so that ffmpeg's chroma filter and a 2x2 average agree.
    const std::string source = "gradients=s=64x36:c0=red:c1=blue:c2=green:c3=white:nb_colors=4";
    ASSERT_TRUE(testing::PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source,
                                              "-frames:v", "1", "-pix_fmt", format, "-f",
                                              "rawvideo", rgb.string()}));
    ASSERT_TRUE(testing::PrivateSession::run(
        {"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", format, "-s", "64x36", "-i",
         rgb.string(), "-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd",
         "-pix_fmt", "nv12", "-f", "rawvideo", nv12.string()}));
    const auto pixels = read_all(rgb);
    const auto reference = read_all(nv12);
    ASSERT_EQ(pixels.size(), std::size_t{w} * h * 4);
    // NV12 has one luma byte per pixel and a chroma pair per 2x2 block: 2304 + 1152 = 3456 bytes.
    ASSERT_EQ(reference.size(), std::size_t{w} * h * 3 / 2);
    pw::VideoFrame frame{
        w, h, w * 4, std::string(format) == "rgb0" ? pw::PixelOrder::rgbx : pw::PixelOrder::bgrx,
        pixels};
    Nv12 out;
    to_nv12(frame, *layout_for(w, h, std::nullopt, std::nullopt), out);
    int worst_luma = 0;
    double chroma_error = 0;
    for (std::size_t i = 0; i < out.luma.size(); ++i)
      worst_luma = std::max(worst_luma, std::abs(out.luma[i] - reference[i]));
    // The reference holds both planes in one array, so its chroma starts after the 2304 luma
    // bytes.
    for (std::size_t i = 0; i < out.chroma.size(); ++i)
      chroma_error += std::abs(out.chroma[i] - reference[out.luma.size() + i]);
    // Luma may differ by at most 1 at any pixel, while chroma is judged by its mean error, which
    // leaves room for the different filters.
    EXPECT_LE(worst_luma, 1) << format;
    EXPECT_LE(chroma_error / static_cast<double>(out.chroma.size()), 1.5) << format;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qm_capture::record
