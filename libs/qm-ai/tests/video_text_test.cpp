// Text read over a whole video and the private text in it followed across frames. The video is
// made by ffmpeg from pictures of words drawn by the engine's text layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qm/ai/privacy/privacy.hpp"
#include "qm/ai/privacy/video_text.hpp"
#include "qm/engine/text/rendered_text.hpp"

namespace video_text_test {

using namespace qm_ai::vision;
namespace fs = std::filesystem;

// The process id keeps test runs going on at the same time out of each other's files. Within one
// process each call gives the same folder and makes it again if it was removed.
fs::path work_dir() {
  auto d = fs::temp_directory_path() / ("qm-ai-video-" + std::to_string(getpid()));
  fs::create_directories(d);
  return d;
}

// A 640 × 360 grey picture with the lines drawn from `top` down.
void write_picture(const fs::path& path, const std::vector<std::string>& lines, std::uint32_t top) {
  // Made on the first call and shared by the later ones, so the fonts are set up once.
  static auto system = qm_engine::text::new_font_system();
  const std::uint32_t W = 640, H = 360;
  std::vector<unsigned char> grey(W * H, 250);
  std::uint32_t y = top;
  for (const auto& text : lines) {
    qm_engine::text::TextSpec spec;
    spec.text = text;
    spec.size = 28;
    spec.font = "DejaVu Sans";
    spec.color = {0, 0, 0, 255};
    spec.auto_width = true;
    auto r = qm_engine::text::render_text(system, spec, false);
    // Rows and columns that would fall outside the picture are left out, so a long line is cut and
    // never written past the buffer.
    for (std::uint32_t row = 0; row < r.height && y + row < H; ++row)
      for (std::uint32_t col = 0; col < r.width && 20 + col < W; ++col) {
        // Pixels have four bytes, the last being the alpha. The text is black, so its alpha alone
        // says how far to darken the grey.
        auto a = r.pixels[(std::size_t{row} * r.width + col) * 4 + 3];
        auto& g = grey[std::size_t{y + row} * W + 20 + col];
        // Full alpha gives 0 and none leaves 250; an alpha of 128 gives 250 - 125 = 125.
        g = static_cast<unsigned char>(g - g * a / 255);
      }
    // Lines are 56 rows apart: from a top of 40 they start at 40, 96 and 152.
    y += 56;
  }
  std::ofstream out(path, std::ios::binary);
  // A binary PGM: a short text header, then one byte for each pixel, row by row.
  out << "P5\n" << W << " " << H << "\n255\n";
  out.write(reinterpret_cast<const char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
}

int run(const std::string& command) { return std::system(command.c_str()); }

// Owns the test video and the folder it lies in. The models' path is set here too, so a test has
// to make one of these before it scans.
struct Recording {
  fs::path video;
  Recording() {
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
    auto dir = work_dir();
    const std::vector<std::string> lines = {"Write to anna.berg@example.com",
                                            "Card 4111 1111 1111 1111", "Phone +44 20 7946 0958"};
    write_picture(dir / "a.pgm", lines, 40);
    write_picture(dir / "b.pgm", lines, 100);  // the page moved down by 60 pixels
    video = dir / "recording.mkv";
    // Each picture is held for 1 s at 8 frames a second, giving 16 frames with the change at frame
    // 8. FFV1 is lossless, so the frames within each half stay alike and only the move is a
    // change.
    run("ffmpeg -loglevel error -y -loop 1 -framerate 8 -t 1 -i " + (dir / "a.pgm").string() +
        " -loop 1 -framerate 8 -t 1 -i " + (dir / "b.pgm").string() +
        " -filter_complex '[0][1]concat=n=2:v=1,format=gray' -c:v ffv1 " + video.string());
  }
  // Removes the whole folder and not just the video, so other files a test puts there go too.
  ~Recording() { fs::remove_all(video.parent_path()); }
};

TEST(VideoText, PrivateTextIsFoundAndFollowed) {
  Recording rec;
  ASSERT_TRUE(fs::exists(rec.video));
  std::vector<float> seen;
  auto scan = scan_video_text(rec.video.string(), std::make_shared<std::atomic<bool>>(false),
                              [&](float f) { seen.push_back(f); });
  ASSERT_TRUE(scan) << error_text(scan.error());
  ASSERT_EQ(scan->frames.size(), 16u);  // 2 s at 8 frames a second
  EXPECT_EQ(scan->duration_us, 2000000);
  std::vector<std::size_t> read;
  for (std::size_t i = 0; i < scan->frames.size(); ++i) {
    EXPECT_EQ(scan->frames[i].time_us, static_cast<std::int64_t>(i) * 125000);
    // Frames carry lines only where the text was read anew; the others have none.
    if (scan->frames[i].lines) read.push_back(i);
  }
  EXPECT_EQ(read, (std::vector<std::size_t>{0, 8}));  // the first frame, then the move
  ASSERT_FALSE(seen.empty());
  // Progress may repeat a value but must not go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // Of the 16 frames only two have lines, so the finds must be carried over the frames in between,
  // up to the video's end.
  auto finds = qm_ai::privacy::track_finds(scan->frames, {}, scan->duration_us);
  ASSERT_EQ(finds.size(), 3u);
  using qm_core::model::clip::FindKind;
  EXPECT_EQ(finds[0].kind, FindKind::email);
  EXPECT_EQ(finds[0].label, "a•••@e•••.com");
  EXPECT_EQ(finds[1].kind, FindKind::card);
  EXPECT_EQ(finds[1].label, "••• 1111");
  EXPECT_EQ(finds[2].kind, FindKind::phone);
  for (const auto& f : finds) {
    // Seen on both pictures: the keys run from the start to the end and follow the move.
    ASSERT_GE(f.keys.size(), 3u);
    EXPECT_EQ(f.keys.front().t.us, 0);
    EXPECT_EQ(f.keys.back().t.us, 2000000);
    // Positions are fractions of the picture's height, so 360 turns them into pixels. The text
    // moved from 40 to 100, and 3 pixels are allowed for reading error.
    EXPECT_NEAR((f.keys.back().y - f.keys.front().y) * 360, 60, 3);
  }
}

TEST(VideoText, StopsAndBadFiles) {
  Recording rec;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  int calls = 0;
  // The stop is raised from within the progress callback, on the second value above 0.1, so it
  // comes while the scan is under way. Earlier values aren't counted.
  auto stopped = scan_video_text(rec.video.string(), stop, [&](float f) {
    if (f > 0.1f && ++calls == 2) stop->store(true);
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(error_text(stopped.error()), "stopped");

  // Lies in the recording's folder, so it is removed along with it.
  auto bad = work_dir() / "not-a-video.mkv";
  std::ofstream(bad) << "nothing here";
  auto none = scan_video_text(bad.string(), std::make_shared<std::atomic<bool>>(false), {});
  ASSERT_FALSE(none);
  EXPECT_EQ(error_text(none.error()), "couldn't read the video");
}

TEST(VideoText, ScrollTest) {
  std::vector<float> p(360), down(360), flat(360, 100.0f);
  // Bands 12 rows high, 40 and 200 in turn, so the pattern repeats every 24 rows.
  for (std::size_t i = 0; i < 360; ++i) p[i] = static_cast<float>((i / 12) % 2 ? 200 : 40);
  // Adding 354 modulo 360 is going back 6, so row 6 takes the value of row 0. As 360 is a multiple
  // of 24, the rows that wrap round continue the pattern without a seam.
  for (std::size_t i = 0; i < 360; ++i) down[i] = p[(i + 354) % 360];  // moved by 6 rows
  EXPECT_TRUE(looks_scrolled(p, down));
  EXPECT_FALSE(looks_scrolled(p, p));        // unchanged
  EXPECT_FALSE(looks_scrolled(p, flat));     // changed, but no shift explains it
  // The same move, but 179 rows are too few to judge by.
  EXPECT_FALSE(looks_scrolled(std::span(p).first(179), std::span(down).first(179)));
}

}  // namespace video_text_test
