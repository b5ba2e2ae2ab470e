/*
 * Checks that a JPEG cover lands beside an exported video under a name made from the video's, and
 * is embedded in the MP4 as an attached picture. Real files are made with ffmpeg and probed
 * afterwards, and a file that is no video shows that a failed embedding leaves its bytes alone.
 */
#include "qm/engine/export/cover.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "encode/media_tools.hpp"
#include "qm/engine/export/thumbnail.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::encode::testing;
namespace fs = std::filesystem;

// Every byte of the 64x36 frame is 128, so the encoder gets a flat picture and the tests need no
// image file.
std::vector<std::uint8_t> grey_jpeg() {
  decode::DecodedFrame f;
  const auto bytes = f.reshape(64, 36, false);
  std::memset(bytes.data(), 128, bytes.size());
  return thumbnail::frame_to_jpeg(f, 64).value();
}

TEST(Cover, NamedAfterTheExportStem) {
  EXPECT_EQ(cover_file_path("/v/Trip.mp4"), "/v/Trip cover.jpg");
  EXPECT_EQ(cover_file_path("/v/a.b.webm"), "/v/a.b cover.jpg");
  // A leading dot starts no extension, so the whole name is the stem and ".mp4" stays in the
  // result.
  EXPECT_EQ(cover_file_path("/v/.mp4"), "/v/.mp4 cover.jpg");
}

TEST(Cover, TwoExportsInOneFolderEachGetTheirPicture) {
  const fs::path dir = scratch_dir();
  const std::vector<std::string> names = {"A.mp4", "B.mp4"};
  for (const auto& n : names) {
    const ChildResult made = run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc2=s=160x90:r=10:d=1", "-f", "lavfi", "-i", "sine=d=1",
                                  "-c:v", "libvpx-vp9", "-c:a", "aac", "-y", (dir / n).native()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  const auto jpeg = grey_jpeg();
  // Sized up front so that each thread writes only its own element, with no lock and no
  // reallocation.
  std::vector<std::optional<std::string>> placed(names.size());
  {
    // The jthreads join when this vector leaves the scope, so both results are complete before
    // they are read below.
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < names.size(); ++i)
      workers.emplace_back(
          [&, i] { placed[i] = place_cover((dir / names[i]).native(), jpeg, 160, 90); });
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(placed[i].has_value());
    EXPECT_EQ(read_bytes(*placed[i]), std::string(jpeg.begin(), jpeg.end()));
    const nlohmann::json info = probe(dir / names[i], true);
    int pictures = 0, vp9 = 0, aac = 0;
    for (const auto& s : info["streams"]) {
      // The embedded cover shows up as one more stream marked attached_pic, so it is told apart by
      // that mark while the codec counts show the original video and audio are still there.
      if (s["disposition"].value("attached_pic", 0) == 1) ++pictures;
      if (s.value("codec_name", "") == "vp9") ++vp9;
      if (s.value("codec_name", "") == "aac") ++aac;
    }
    EXPECT_EQ(pictures, 1) << names[i];
    EXPECT_EQ(vp9, 1);
    EXPECT_EQ(aac, 1);
    EXPECT_NEAR(std::stod(info["format"].value("duration", "0")), 1.0, 0.1);
  }
  EXPECT_EQ(folder_names(dir).size(), 4u);  // two videos, two covers, no temporaries
}

TEST(Cover, AFailedRemuxLeavesTheExportAsItWas) {
  const fs::path dir = scratch_dir();
  const fs::path broken = dir / "broken.mp4";
  write_bytes(broken, "not a video");
  EXPECT_FALSE(attach_cover_to_mp4(broken.native(), grey_jpeg(), 64, 36).has_value());
  EXPECT_EQ(read_bytes(broken), "not a video");
  // The cover file is still written beside it; only the embedding failed.
  EXPECT_TRUE(place_cover(broken.native(), grey_jpeg(), 64, 36).has_value());
  EXPECT_EQ(read_bytes(broken), "not a video");
  // Just the broken video and its cover: the failed attempts left no temporary file.
  EXPECT_EQ(folder_names(dir).size(), 2u);
}

}  // namespace
}  // namespace qm_engine::export_
