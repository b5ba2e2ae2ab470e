/*
 * Checks the smaller "-web" copy made next to a finished export. The first test covers the pure
 * rules for size, frame rate, bitrate, name and JSON report. The second runs make_web_copy on real
 * files and looks at which of the three outcomes comes back: written, skipped or failed. It needs
 * ffmpeg and the fixture's graphics device.
 */
#include "qm/engine/export/web_copy.hpp"

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"

namespace qm_engine::export_ {
namespace {

namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

TEST(WebCopyRules, SizesRatesAndNames) {
  struct Case {
    std::uint32_t w, h;
    Size size;
  };
  // A long side above 1440 comes down to 1440, and 1300 comes down to 1280. The other side keeps
  // the ratio and goes down to even, at least 2: 730 × 1280 / 1300 = 718.8 gives 718.
  for (const Case& c :
       {Case{1920, 1080, {1440, 810}}, Case{1300, 730, {1280, 718}}, Case{1280, 720, {1280, 720}},
        Case{1080, 1920, {810, 1440}}, Case{1, 1, {2, 2}}, Case{1500, 3, {1440, 2}}}) {
    EXPECT_EQ(web_copy_size(c.w, c.h), c.size) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(web_copy_applies("/a/Launch.MP4"));
  EXPECT_TRUE(web_copy_applies("/a/b.Mov"));
  for (const char* p : {"/a/b.m4v", "/a/b.webm", "/a/b.gif", "/a/mp4"})
    EXPECT_FALSE(web_copy_applies(p)) << p;
  EXPECT_EQ(web_copy_path("/v/Launch.mp4"), "/v/Launch-web.mp4");
  EXPECT_EQ(web_copy_fps(std::nullopt), 30u);
  EXPECT_EQ(web_copy_fps(29.97), 30u);
  EXPECT_EQ(web_copy_fps(0.2), 1u);
  EXPECT_EQ(web_copy_fps(120.0), 60u);
  // 1440 × 810 × 30 × 0.16 = 5,598,720. The same sum for 320 x 180 is only 276,480, so the 4
  // Mbit/s floor applies.
  EXPECT_EQ(default_bitrate({1440, 810}, 30), 5'598'720u);
  EXPECT_EQ(default_bitrate({320, 180}, 30), 4'000'000u);
  // 10 MB over 10 s is 8 Mbit/s; 72 % of it is below the default.
  EXPECT_EQ(web_copy_bitrate({1920, 1080}, 60, 10'000'000, 10'000'000), 5'760'000u);
  // 1000 bytes over 10 s is 800 bit/s, far below the 200 kbit/s floor.
  EXPECT_EQ(web_copy_bitrate({320, 180}, 30, 1000, 10'000'000), 200'000u);
  EXPECT_EQ(web_copy_json(WebCopySkipped{"x"}), R"({"skipped":"x"})");
  EXPECT_EQ(web_copy_json(WebCopyWritten{"/a-web.mp4", 12}), R"({"bytes":12,"path":"/a-web.mp4"})");
}

class WebCopyRun : public gpu::testing::LavapipeTest {};

TEST_F(WebCopyRun, LargeExportsGetASmallerCopyAndSmallOnesDoNot) {
  const fs::path dir = tools::scratch_dir();
  const fs::path big = dir / "Big.mp4";
  // Noise at a high rate: the copy at the capped rate is clearly smaller.
  auto made = tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                          "testsrc2=s=320x180:r=30:d=1", "-vf", "noise=alls=60:allf=t", "-c:v",
                          "libvpx-vp9", "-b:v", "20M", "-y", big.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const WebCopy copy = make_web_copy(big.native(), encode::VideoCodec::Vp9);
  // get_if gives null for a skipped or failed outcome, and the assertion then prints that outcome
  // as JSON.
  const auto* written = std::get_if<WebCopyWritten>(&copy);
  ASSERT_NE(written, nullptr) << web_copy_json(copy);
  EXPECT_EQ(written->path, (dir / "Big-web.mp4").native());
  EXPECT_LT(static_cast<double>(written->bytes), 0.9 * static_cast<double>(fs::file_size(big)));
  // The picture is already small enough to keep its size, so the saving comes from the bitrate
  // alone.
  EXPECT_EQ(tools::stream_of(tools::probe(written->path), "video")->value("width", 0), 320);

  // No a.webm was created, yet the reason is the file type: the extension decides before the
  // content matters.
  EXPECT_EQ(
      std::get<WebCopySkipped>(make_web_copy((dir / "a.webm").native(), encode::VideoCodec::Vp9))
          .reason,
      "web copies are for MP4 and MOV exports");
  // The name passes the extension rule, so the failure has to come from reading the content.
  tools::write_bytes(dir / "broken.mp4", "no video");
  const WebCopy broken = make_web_copy((dir / "broken.mp4").native(), encode::VideoCodec::Vp9);
  ASSERT_TRUE(std::holds_alternative<WebCopyFailed>(broken));
  EXPECT_TRUE(std::get<WebCopyFailed>(broken).text.starts_with("couldn't write the file: "));
  // A failed copy must leave no partial file behind.
  EXPECT_FALSE(fs::exists(dir / "broken-web.mp4"));
}

}  // namespace
}  // namespace qm_engine::export_
