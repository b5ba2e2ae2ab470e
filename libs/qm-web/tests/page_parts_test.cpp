// The capture's pure parts: lane counts, time texts, frame flags, which files a page may load,
// and the frame pixel conversion.
#include <gtest/gtest.h>

#include <fstream>

#include "page_scheme.hpp"
#include "png_frame.hpp"
#include "qm/engine/code/code_frames.hpp"
#include "qm/web/page_capture.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;

// Checks the small helper functions behind a page capture, mostly through tables of inputs and
// expected results, without rendering a page. The lane, time, name, flag and pixel tests are
// independent of each other. The buffer test depends on the order of takes and returns within one
// pool, because each step checks what the step before left there. The file test first builds a
// small folder tree under QM_TEST_WORK_DIR and then asks which paths lead to a file.
TEST(PageParts, LaneCounts) {
  // The frame count limits the request: 20 lanes come out as 8 for 300 frames but as 2 for 45.
  // Text such as -2 or two gives 3, and a number too long for the integer type gives 8 rather than
  // an error.
  struct Case {
    const char* variable;
    std::uint32_t frames, lanes;
  } cases[] = {{nullptr, 90, 3},
               {nullptr, 31, 2},
               {nullptr, 0, 1},
               {"0", 300, 1},
               {"20", 300, 8},
               {"+2", 300, 2},
               {"-2", 300, 3},
               {"two", 300, 3},
               {"", 300, 3},
               {"20", 45, 2},
               {"99999999999999999999", 300, 8}};
  for (const Case& c : cases)
    EXPECT_EQ(lane_count(c.variable, c.frames), c.lanes) << (c.variable ? c.variable : "unset");
}

TEST(PageParts, TimesAndFrameNames) {
  EXPECT_EQ(seconds_text(0), "0");
  EXPECT_EQ(seconds_text(1.5), "1.5");
  EXPECT_EQ(seconds_text(45.0 / 30.0), "1.5");
  // Sixteen digits are the shortest text that reads back as the same double.
  EXPECT_EQ(seconds_text(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(png_frame_name(0), "00000.png");
  EXPECT_EQ(png_frame_name(47), "00047.png");
  // Five digits are a minimum width, so a longer number isn't cut.
  EXPECT_EQ(png_frame_name(123456), "123456.png");
}

TEST(PageParts, PostedFrameFlags) {
  // Just the exact value 1 sets a flag: true and 10 both read as off, and the order of the
  // parameters doesn't matter.
  struct Case {
    const char* address;
    bool premultiplied, bottom;
  } cases[] = {{"qm-frame://frame/?premultiplied=1&bottom=1", true, true},
               {"qm-frame://frame/?premultiplied=0&bottom=1", false, true},
               {"qm-frame://frame/?premultiplied=true&bottom=1", false, true},
               {"qm-frame://frame/", false, false},
               {"qm-frame://frame/?bottom=10&premultiplied=1", true, false}};
  for (const Case& c : cases) {
    // Both start true, so the rows that expect false prove that a missing flag is written as
    // false, not left alone.
    bool p = true, b = true;
    read_frame_flags(c.address, p, b);
    EXPECT_EQ(p, c.premultiplied) << c.address;
    EXPECT_EQ(b, c.bottom) << c.address;
  }
}

// Frame buffers come back for the next frame as they are; a buffer whose bytes were moved out
// (a picture kept elsewhere) or of another size isn't taken back, and only so many are kept.
TEST(PageParts, FrameBuffersAreReused) {
  auto pool = std::make_shared<FramePool>(64);
  const std::uint8_t* first = nullptr;
  {
    // The inner scope matters: destroying the holder gives the buffer back, which the next take
    // relies on.
    PooledBytes a(pool, pool->take());
    ASSERT_EQ(a.bytes().size(), 64u);
    a.bytes()[5] = 7;
    first = a.bytes().data();
  }
  PooledBytes again(pool, pool->take());
  EXPECT_EQ(again.bytes().data(), first) << "the buffer let go is handed out again";
  EXPECT_EQ(again.bytes()[5], 7) << "as it was";
  // Read before the move, since moving a vector carries its storage, and so this address, over to
  // `kept`.
  const std::uint8_t* moved_out = again.bytes().data();
  std::vector<std::uint8_t> kept = std::move(again.bytes());
  // Lets go of the emptied buffer. `kept` still owns the old storage, so the allocator can't hand
  // out that address again meanwhile.
  again = PooledBytes();
  EXPECT_NE(pool->take().data(), moved_out) << "a buffer whose bytes were moved out stays theirs";
  pool->give_back(std::vector<std::uint8_t>(63));
  EXPECT_EQ(pool->take().size(), 64u) << "a buffer of another size isn't kept";

  std::vector<std::vector<std::uint8_t>> many;
  // All are held at once, so five more buffers than the pool keeps are given back below.
  for (std::size_t i = 0; i < FramePool::kKept + 5; ++i) many.push_back(pool->take());
  for (auto& b : many) {
    b[0] = 1;  // a fresh buffer starts zeroed
    pool->give_back(std::move(b));
  }
  many.clear();
  std::size_t reused = 0;
  for (std::size_t i = 0; i < FramePool::kKept + 5; ++i) {
    many.push_back(pool->take());
    reused += many.back()[0] == 1 ? 1 : 0;
  }
  EXPECT_EQ(reused, FramePool::kKept);
}

TEST(PageParts, APageLoadsOnlyItsOwnFiles) {
  const fs::path root = fs::path(QM_TEST_WORK_DIR) / "page-files";
  // A link left by an earlier run would make create_symlink throw.
  fs::remove_all(root);
  fs::create_directories(root / "job");
  fs::create_directories(root / "lib" / "fonts");
  fs::create_directories(root / "pictures");
  fs::create_directories(root / "other");
  for (const fs::path& p : {root / "job/page.html", root / "lib/fonts/a.woff2",
                            root / "pictures/cat.png", root / "other/secret.txt"})
    std::ofstream(p) << "x";
  // The link lies in an allowed folder but points out of it, so checking the path's text alone
  // would let it through.
  fs::create_symlink(root / "other/secret.txt", root / "job/link.txt");
  const PageFolders folders{root / "job", root / "lib", root / "pictures"};
  struct Case {
    const char* path;
    const char* file;  // nullptr: refused
  } cases[] = {{"/page.html", "job/page.html"},
               {"/lib/fonts/a.woff2", "lib/fonts/a.woff2"},
               {"/code/pictures/cat.png", "pictures/cat.png"},
               {"/../other/secret.txt", nullptr},
               {"/%2e%2e/other/secret.txt", nullptr},
               {"/lib/../../other/secret.txt", nullptr},
               {"/link.txt", nullptr},
               {"/etc/passwd", nullptr},
               {"/missing.html", nullptr},
               {"page.html", nullptr}};
  for (const Case& c : cases) {
    const auto got = page_file_for(folders, c.path);
    if (!c.file) {
      EXPECT_FALSE(got) << c.path << " gave " << got->string();
    } else {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(fs::canonical(*got), fs::canonical(root / c.file)) << c.path;
    }
  }
}

TEST(PageParts, FramePixelsBecomeStraightRgbaTopRowFirst) {
  // Two rows of one pixel: top (R 100 G 50 B 0, alpha 128 premultiplied), bottom opaque blue.
  const std::vector<std::uint8_t> rgba_top_first{100, 50, 0, 128, 0, 0, 255, 255};
  // The same picture with the rows swapped and blue first, so both layouts must give the same
  // result.
  const std::vector<std::uint8_t> bgra_bottom_first{255, 0, 0, 255, 0, 50, 100, 128};
  // (100 * 255 + 64) / 128 = 199, (50 * 255 + 64) / 128 = 100.
  const std::vector<std::uint8_t> want{199, 100, 0, 128, 0, 0, 255, 255};
  using qm_engine::code::PixelLayout;
  EXPECT_EQ(qm_engine::code::straight_rgba(rgba_top_first, PixelLayout{4, true, true, false}, 1, 2),
            want);
  EXPECT_EQ(
      qm_engine::code::straight_rgba(bgra_bottom_first, PixelLayout{4, false, true, true}, 1, 2),
      want);
  // Straight alpha stays; alpha 0 keeps its colours; a short buffer gives nothing.
  const std::vector<std::uint8_t> clear{9, 8, 7, 0};
  EXPECT_EQ(qm_engine::code::straight_rgba(clear, PixelLayout{4, true, true, false}, 1, 1), clear);
  EXPECT_TRUE(
      qm_engine::code::straight_rgba(clear, PixelLayout{4, true, false, false}, 1, 2).empty());
  // A premultiplied colour above its alpha is held at 255.
  const std::vector<std::uint8_t> over{200, 0, 0, 100};
  // (200 * 255 + 50) / 100 is 510, which would wrap to 254 in a byte.
  EXPECT_EQ(qm_engine::code::straight_rgba(over, PixelLayout{4, true, true, false}, 1, 1)[0], 255);
}

}  // namespace
}  // namespace qm_web
