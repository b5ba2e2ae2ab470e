// Subject label maps read for the pointer: each pixel's first sample at eight bits after its
// width and height, whatever kind of PNG ffmpeg wrote it as; what isn't a label map is refused
// in the program's words.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "commands/tools/subject_labels.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;

std::string ffmpeg_raw(const fs::path& picture, const std::string& pix_fmt) {
  const auto r = testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-i",
                                     picture.string(), "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"});
  EXPECT_EQ(r.status, 0);
  return r.out;
}

TEST(SubjectLabels, FirstSampleOfEveryPixelForEachKindOfPng) {
  testing::TempDir dir;
  // A 7 × 5 map (an odd width, so rows are not word-aligned): background, subjects 1–3, and
  // values over 127 where the 16-bit form's rounding would show.
  constexpr int w = 7, h = 5;
  std::string grey;
  for (int i = 0; i < w * h; ++i)
    grey.push_back(static_cast<char>(i % 4 == 0 ? 0 : (i * 37) % 256));
  const fs::path source = dir.path() / "source.pgm";
  std::ofstream(source, std::ios::binary) << "P5\n" << w << " " << h << "\n255\n" << grey;

  struct Case {
    std::string pix_fmt, first_sample_as;  // how ffmpeg reads the same file back
  };
  for (const Case& c :
       {Case{"gray", "gray"}, Case{"gray16be", ""}, Case{"rgb24", "rgb24"}, Case{"rgba", "rgba"},
        Case{"ya8", "ya8"}, Case{"pal8", "rgb24"}, Case{"monob", "gray"}}) {
    const fs::path png = dir.path() / (c.pix_fmt + "-labels.png");
    ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                                  source.string(), "-pix_fmt", c.pix_fmt, png.string()})
                  .status,
              0)
        << c.pix_fmt;
    std::string expected;
    if (c.first_sample_as.empty()) {
      expected = grey;  // ffmpeg widens 8 to 16 bits as v·257, whose high byte is v
    } else {
      const std::string raw = ffmpeg_raw(png, c.first_sample_as);
      const std::size_t n = raw.size() / (w * h);
      for (std::size_t i = 0; i < raw.size(); i += n) expected.push_back(raw[i]);
    }
    const auto got = commands::label_bytes(png.string());
    ASSERT_TRUE(got) << c.pix_fmt << ": " << got.error();
    ASSERT_EQ(got->size(), 8u + w * h) << c.pix_fmt;
    EXPECT_EQ(got->substr(0, 8), std::string("\x07\0\0\0\x05\0\0\0", 8)) << c.pix_fmt;
    EXPECT_EQ(got->substr(8), expected) << c.pix_fmt;
  }
}

TEST(SubjectLabels, RefusedBeforeAndWhileReading) {
  testing::TestApp t;
  const fs::path text = t.dir.path() / "notes-labels.png";
  std::ofstream(text) << "not a picture";
  const fs::path grey = t.dir.path() / "frame.png";
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "color=c=gray:size=4x4", "-frames:v", "1", grey.string()})
                .status,
            0);
  struct Case {
    std::string path, words;
  };
  for (const Case& c :
       {Case{grey.string(), "not a label map"}, Case{"labels.PNG", "not a label map"},
        Case{(t.dir.path() / "gone-labels.png").string(), "No such file or directory"},
        Case{text.string(), "Not a PNG file"}}) {
    const auto r = t.call("subject_labels", {{"path", c.path}});
    ASSERT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.value["message"], c.words) << c.path;
  }
  // Through the command, the bytes come back as they are.
  const fs::path map = t.dir.path() / "frame-labels.png";
  fs::copy_file(grey, map);
  const auto r = t.call("subject_labels", {{"path", map.string()}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  ASSERT_TRUE(r.bytes);
  EXPECT_EQ(r.bytes->bytes.size(), 8u + 16u);
}

}  // namespace
}  // namespace qm_desktop
