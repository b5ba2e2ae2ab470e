// A brand character's moving tile: its size from the file's artboards, the trim to what the
// frames draw, the cache that a second call finds, and nothing half-made after a failure. The
// page capture is a stand-in that draws into the staging folder as the window's would.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/assets/character_tiles.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "support/riv_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace ct = qm_desktop::character_tiles;
using nlohmann::json;

// Emptied on each call, so frames left by an earlier run can't be taken for this run's. Two tests
// that passed the same name would wipe each other's files.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(QM_TEST_WORK_DIR) / "character-tiles" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A frame of `w` x `h` with the pixels of `marks` drawn opaque red and the rest at `ground`.
void write_frame(const fs::path& file, std::uint32_t w, std::uint32_t h,
                 const std::vector<std::pair<std::uint32_t, std::uint32_t>>& marks,
                 std::uint8_t ground = 0) {
  // Four bytes a pixel, red, green, blue, alpha. The size_t cast makes the product in the wider
  // type before it can overflow 32 bits.
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = ground;
  // Marks are not checked against the frame, so x must stay below w and y below h or the write
  // leaves the buffer.
  for (auto [x, y] : marks) {
    std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
    p[0] = 255;
    p[3] = 255;
  }
  // A failed ASSERT returns from this helper only; the calling test records the failure but
  // carries on.
  ASSERT_TRUE(qm_engine::sprite::write_png_file(file, {px, w, h}));
}

// Zero padding to five digits makes name order the same as frame order: 00009.png sorts before
// 00010.png. A name of nine characters and its end fit in the 16 bytes.
std::string frame(std::uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "%05u.png", i);
  return name;
}

TEST(CharacterTiles, TileSizeFromTheFirstUsableArtboard) {
  struct Case {
    const char* boards;
    std::uint32_t w, h;
  };
  // The longer side becomes 256 and the other keeps the proportion: 1080 * 256 / 1920 = 144, and
  // 300 * 256 / 600 = 128. A board with a side of 1 or a width given as text is passed over for
  // the next one; with no usable board the tile is a 256 square.
  const Case cases[] = {
      {R"({"artboards": [{"width": 1920, "height": 1080}]})", 256, 144},
      {R"({"artboards": [{"width": 1, "height": 500}, {"width": 300, "height": 600}]})", 128, 256},
      {R"({"artboards": [{"width": "300", "height": 600}, {"width": 500, "height": 500}]})", 256,
       256},
      {R"({"artboards": []})", 256, 256},
      {R"({"artboards": {"width": 100, "height": 50}})", 256, 256},
      {R"({})", 256, 256},
      {R"({"artboards": [{"width": 3000, "height": 2}]})", 256, 2},  // a side below 3 becomes 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ct::tile_size(json::parse(c.boards)), std::make_pair(c.w, c.h)) << c.boards;
  }
}

// One added space in the page gives another key, and so do the same two sides swapped, so tiles of
// another shape are not found by mistake.
TEST(CharacterTiles, KeyFollowsThePageAndTheSize) {
  const auto key = ct::tiles_key("<p>", 256, 144);
  EXPECT_EQ(key, ct::tiles_key("<p>", 256, 144));
  EXPECT_NE(key, ct::tiles_key("<p> ", 256, 144));
  EXPECT_NE(key, ct::tiles_key("<p>", 144, 256));
}

TEST(CharacterTiles, CachedFramesAreExactlyFortyEight) {
  const fs::path dir = scratch("cached");
  EXPECT_EQ(ct::cached_frames(dir / "absent"), std::nullopt);
  // Writes 47 down to 1, leaving frame 0 out. Creation runs backwards, so the ordered result below
  // can't come from the order the files were made in.
  for (std::uint32_t i = 0; i < 47; ++i) std::ofstream(dir / frame(47 - i)).close();
  // Brings the folder to 48 entries with only 47 frames, so a bare count of files would wrongly
  // pass.
  std::ofstream(dir / "page.html").close();
  EXPECT_EQ(ct::cached_frames(dir), std::nullopt);
  std::ofstream(dir / frame(0)).close();
  const auto found = ct::cached_frames(dir);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 48u);
  EXPECT_EQ(fs::path(found->front()).filename(), "00000.png");
  EXPECT_EQ(fs::path(found->back()).filename(), "00047.png");
}

TEST(CharacterTiles, TrimKeepsOneBoxForEveryFrame) {
  const fs::path dir = scratch("trim");
  // Frame 0 draws at (5, 4), frame 30 at (8, 6) and (19, 9) is the frame's last corner; the
  // rest draw nothing but a faint ground (alpha 7) that doesn't count.
  for (std::uint32_t i = 0; i < 48; ++i) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marks;
    if (i == 0) marks = {{5, 4}};
    if (i == 30) marks = {{8, 6}};
    write_frame(dir / frame(i), 20, 12, marks, 7);
  }
  ASSERT_TRUE(ct::trim_frames(dir));
  // Two frames that draw and one that doesn't: all must get the same box, or the character would
  // jump about as the tile plays.
  for (std::uint32_t i : {0u, 30u, 47u}) {
    const auto p = qm_engine::sprite::load_png_file((dir / frame(i)).string());
    ASSERT_TRUE(p);
    // The marks span x 5 to 8 and y 4 to 6; two pixels of margin on each side give 3 to 10 and 2
    // to 8.
    EXPECT_EQ(p->width, 8u) << "3 .. 10";
    EXPECT_EQ(p->height, 7u) << "2 .. 8";
  }
  const auto first = qm_engine::sprite::load_png_file((dir / frame(0)).string());
  // Alpha byte of row 2, column 2 in a picture 8 wide: 5 - 3 = 2 and 4 - 2 = 2.
  EXPECT_EQ(first->pixels[(2 * 8 + 2) * 4 + 3], 255) << "(5, 4) lands at (2, 2)";

  // A mark in the corner: the box stops at the frame's edge.
  const fs::path corner = scratch("trim-corner");
  // With the margin cut off at the right and bottom, the box is x 17 to 19 and y 9 to 11, three
  // pixels each way.
  for (std::uint32_t i = 0; i < 48; ++i) write_frame(corner / frame(i), 20, 12, {{19, 11}});
  ASSERT_TRUE(ct::trim_frames(corner));
  const auto c = qm_engine::sprite::load_png_file((corner / frame(5)).string());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 3u);
  EXPECT_EQ(c->height, 3u);
}

TEST(CharacterTiles, TrimRefusals) {
  const fs::path blank = scratch("blank");
  // Every pixel has alpha 7, under what counts as drawn, so the union of all frames is empty.
  for (std::uint32_t i = 0; i < 48; ++i) write_frame(blank / frame(i), 8, 8, {}, 7);
  EXPECT_EQ(ct::trim_frames(blank).error(), "the character drew nothing");

  const fs::path opaque = scratch("opaque");
  std::vector<std::uint8_t> rgb(8 * 8 * 3, 200);
  for (std::uint32_t i = 0; i < 48; ++i)
    ASSERT_TRUE(qm_engine::sprite::write_png_file(
        opaque / frame(i), {rgb, 8, 8, qm_engine::sprite::PngChannels::rgb}));
  EXPECT_EQ(ct::trim_frames(opaque).error(), "the frame has no transparency");

  const fs::path short_ = scratch("short");
  // Each frame has a mark, so the refusal comes from the missing 48th frame and not from blank
  // pictures.
  for (std::uint32_t i = 0; i < 47; ++i) write_frame(short_ / frame(i), 8, 8, {{1, 1}});
  EXPECT_FALSE(ct::trim_frames(short_));
}

class CharacterRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so each test of the fixture has its own character, code
    // folders and cache.
    base = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    qm_engine::code::set_code_cache_dir(base / "code");
    qm_engine::code::set_code_gallery_dir(base / "gallery");
    using namespace riv_writer;
    Riv riv;
    riv.object(23).end();
    riv.object(artboard)
        .text(component_name, "Board")
        .number(width, 1920)
        .number(height, 1080)
        .end();
    riv.save(base / "hero.riv");
  }

  // Draws a mark at (40, 30) in every frame, as the window's capture would write them.
  ct::Capture drawing_capture(std::string fail = {}) {
    // fail is captured by value because the parameter is gone by the time the capture runs. this
    // is captured as a pointer, so the callable must not outlive the fixture.
    return [this, fail](const ct::CaptureRequest& r) -> std::expected<void, std::string> {
      ++captures;
      seen = r;
      for (std::uint32_t i = 0; i < r.frames; ++i)
        write_frame(r.folder / frame(i), r.width, r.height, {{40, 30}});
      // Leaves an extra file beside the frames, which the render has to remove before the folder
      // becomes the tiles.
      std::ofstream(r.folder / "page.html") << r.page;
      // Fails only after every frame is written, so the failure case has a full staging folder to
      // clear away.
      if (!fail.empty()) return std::unexpected(fail);
      return {};
    };
  }

  fs::path base;
  std::atomic<int> captures = 0;
  // The last request, kept after the render returns so a test can look for its staging folder even
  // when the render failed.
  ct::CaptureRequest seen;
};

TEST_F(CharacterRender, RendersOnceAndFindsTheTilesAgain) {
  const auto first =
      ct::render_frames((base / "hero.riv").string(), base / "cache", drawing_capture());
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->size(), 48u);
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(seen.width, 256u);
  EXPECT_EQ(seen.height, 144u);
  EXPECT_EQ(seen.fps, 12u);
  EXPECT_EQ(seen.frames, 48u);
  EXPECT_NE(seen.page.find("file://"), std::string::npos) << "the page plays the imported file";
  const fs::path tiles = fs::path(first->front()).parent_path();
  EXPECT_EQ(tiles.parent_path(), base / "cache" / "character-tiles");
  EXPECT_FALSE(fs::exists(tiles / "page.html"));
  EXPECT_FALSE(fs::exists(seen.folder)) << "the staging folder became the tiles";
  const auto tile = qm_engine::sprite::load_png_file(first->front());
  ASSERT_TRUE(tile);
  // The mark at (40, 30) with two pixels around it: x 38 to 42, y 28 to 32.
  EXPECT_EQ(tile->width, 5u);
  EXPECT_EQ(tile->height, 5u);

  // A new callable, but it counts into the same captures, so a second capture would show as 2.
  const auto again =
      ct::render_frames((base / "hero.riv").string(), base / "cache", drawing_capture());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(captures, 1) << "the cached tiles are used";
}

TEST_F(CharacterRender, AFailureLeavesNothingHalfMade) {
  const auto failed = ct::render_frames((base / "hero.riv").string(), base / "cache",
                                        drawing_capture("rendering took too long"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "rendering took too long");
  EXPECT_FALSE(fs::exists(seen.folder));
  std::error_code ec;
  // is_empty sets ec when the folder was never made; either that or an empty folder will do.
  EXPECT_TRUE(fs::is_empty(base / "cache" / "character-tiles", ec) || ec);

  const auto missing =
      ct::render_frames((base / "none.riv").string(), base / "cache", drawing_capture());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("none.riv"), std::string::npos);

  std::ofstream(base / "junk.riv") << "not a character";
  const auto junk =
      ct::render_frames((base / "junk.riv").string(), base / "cache", drawing_capture());
  ASSERT_FALSE(junk);
  // The 1 is from the failed render at the top of this test.
  EXPECT_EQ(captures, 1) << "files that don't read never reach the capture";
}

}  // namespace
