// The carried sticker catalogue and its pictures, the picture writer, and `clip_add_sticker`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/catalog/stickers.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace catalog_stickers_test {

namespace cat = qm_core::catalog;
namespace fs = std::filesystem;
namespace rec = qm_core::rec;
using namespace qm_test::clips;
using qm_core::commands::clip::sticker_layer::ClipAddSticker;
using qm_core::model::project::Aspect;

// Checks the sticker catalogue against its source folder, then the writer that puts its pictures
// on disk, then the command that places a sticker on the timeline. Expected ids come from a table
// kept here, and expected sizes from each picture's own header. The writer tests work in scratch
// folders that they remove at the end. The command tests run on a small project and inspect the
// list of changes returned, applying it only where a second run must see the first one's result.
const fs::path kData = fs::path(QM_TEST_SOURCE_DIR) / ".." / "catalog" / "data" / "stickers";

// The fifty sticker ids by group, in catalogue order.
const std::map<std::string, std::vector<std::string>>& all_groups() {
  // Built once, on the first call, and shared by reference. The map sorts its groups by name, so
  // only the ids within a group keep catalogue order.
  static const std::map<std::string, std::vector<std::string>> groups = {
      {"Reactions",
       {"happy", "mind-blown", "thinking", "shocked", "laughing", "sad", "love", "cool",
        "frustrated", "sleepy"}},
      {"Attention & emphasis",
       {"swoop-arrow", "down-arrow", "loop-arrow", "pointing-hand", "thumbs-up", "applause",
        "click", "highlight-ring", "sparkles", "lightning"}},
      {"Ideas & storytelling",
       {"idea", "launch", "goal", "win", "reward", "attract", "connect", "value", "send",
        "announce"}},
      {"Bold callouts",
       {"wow", "wait", "aha", "why", "pro-tip", "new", "boom", "done", "really", "look"}},
      {"Time, typing & feedback",
       {"countdown-3", "countdown-2", "countdown-1", "time-running-out", "stopwatch", "typing",
        "prompt-cursor", "yes", "no", "celebration"}},
  };
  return groups;
}

// A file that can't be opened gives an empty text, so a missing picture shows up as a failed
// comparison with its bytes.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Width and height from a PNG's IHDR chunk; zeros when the bytes are not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(std::string_view png) {
  // The 24 bytes are the 8 byte signature, 4 for the chunk length, 4 for the chunk type and 4 each
  // for width and height. The length test comes first because substr throws when its start is past
  // the end.
  if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR")
    return {0, 0};
  // PNG stores numbers with the highest byte first: 00 00 02 98 gives 2 * 256 + 152 = 664. Without
  // the cast, a byte such as 98 could be negative as a char and set all the higher bits.
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(CatalogStickers, EachEntryIsAListedStickerInItsGroupWithAPictureOfItsSize) {
  const std::string source = read_file(kData / "stickers.json");
  ASSERT_EQ(cat::stickers_text(), source);
  std::size_t drawn = 0;
  // The comparison adds 1 for an SVG file and 0 for anything else in the folder.
  for (const auto& e : fs::directory_iterator(kData / "art"))
    drawn += e.path().extension() == ".svg";
  const auto stickers = cat::builtin_stickers();
  ASSERT_EQ(stickers.size(), drawn);
  ASSERT_EQ(drawn, 50u) << "every built-in sticker has a picture";

  // Catalogue order follows the listed order.
  std::vector<std::string> listed;
  // The groups are spelled out because walking the map would start with "Attention & emphasis"
  // instead of "Reactions".
  for (const char* group : {"Reactions", "Attention & emphasis", "Ideas & storytelling",
                            "Bold callouts", "Time, typing & feedback"})
    for (const std::string& id : all_groups().at(group)) listed.push_back(id);
  std::size_t last = 0;
  for (const cat::Sticker& s : stickers) {
    const auto at = std::ranges::find(listed, s.id);
    // Must stop the test here, as the index below means nothing for an id that was not found.
    ASSERT_NE(at, listed.end()) << s.id << " is not a built-in sticker id";
    const auto index = static_cast<std::size_t>(at - listed.begin());
    // Positions may not go backwards. Equality is allowed so that the first entry, at index 0,
    // passes against the starting value.
    EXPECT_GE(index, last) << s.id << " is out of order";
    last = index;
    // An unknown group name makes at() throw, which fails the test.
    const auto& group = all_groups().at(s.group);
    EXPECT_NE(std::ranges::find(group, s.id), group.end()) << s.id << " left its group";
    std::string name = s.id;
    std::ranges::replace(name, '-', ' ');
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    EXPECT_EQ(s.name, name);
    // Every picture is scaled so that its longer side is 664, whichever side that is.
    EXPECT_EQ(std::max(s.width, s.height), 664u) << s.id;
    EXPECT_TRUE(fs::exists(kData / "art" / (s.id + ".svg"))) << s.id;
    // Reads the size from the picture's bytes, so catalogue numbers that no longer match the image
    // are caught. An empty or damaged picture gives 0 by 0 and fails as well.
    const auto [w, h] = png_size(cat::sticker_picture(s.id));
    EXPECT_EQ(w, s.width) << s.id;
    EXPECT_EQ(h, s.height) << s.id;
  }
  // An unknown id gives an empty picture, not an error.
  EXPECT_TRUE(cat::sticker_picture("smile").empty());
}

TEST(CatalogStickers, FirstUseFromTwoThreadsBuildsOneCatalogue) {
  const cat::Sticker* seen[2] = {};
  std::jthread a([&] { seen[0] = cat::builtin_stickers().data(); });
  std::jthread b([&] { seen[1] = cat::builtin_stickers().data(); });
  // The slots are plain pointers written by the threads, so they may be read only after both
  // joins.
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(CatalogStickers, Reader) {
  struct Row {
    const char* text;
    const char* message;  // empty: reads
  };
  // Width and height must be whole numbers that fit 32 unsigned bits. 664.0 is refused for its
  // type, while 4294967296, one past the largest such number, and -1 are refused for their value.
  const Row rows[] = {
      {R"({"id":"a","name":"A","group":"G","width":664,"height":1})", ""},
      {R"(["a","A","G",664,1])", ""},
      {R"(["a","A","G",664])", "invalid length 4, expected struct Sticker with 5 elements"},
      {R"({"id":"a","name":"A","group":"G","width":664.0,"height":1})", "invalid type"},
      {R"({"id":"a","name":"A","group":"G","width":4294967296,"height":1})", "invalid value"},
      {R"({"id":"a","name":"A","group":"G","width":-1,"height":1})", "invalid value"},
      {R"({"id":"a","name":"A","group":"G","width":1})", "missing field `height`"},
  };
  for (const Row& row : rows) {
    const auto read = rec::from_text<cat::Sticker>(row.text);
    if (!*row.message) {
      EXPECT_TRUE(read) << row.text << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read) << row.text;
      EXPECT_TRUE(read.error().message.starts_with(row.message))
          << row.text << ": " << read.error().message;
    }
  }
  EXPECT_TRUE(rec::from_text<cat::Stickers>(R"({"stickers":[],"more":1})"));
  // Refused in turn: no list, the list given twice, and a stray comma after the document.
  for (const char* bad : {R"({})", R"({"stickers":[],"stickers":[]})", R"({"stickers":[]},)"})
    EXPECT_FALSE(rec::from_text<cat::Stickers>(bad)) << bad;
}

// Returns a path that does not exist yet, clearing what an earlier run may have left. The process
// id keeps test programs running side by side apart, and within one program each test must pass a
// name of its own.
fs::path work_dir(const std::string& name) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) /
                 ("stickers-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

TEST(CatalogStickers, WriterInstallsPicturesAndLeavesThoseOfTheRightSize) {
  // Neither "a" nor "b" exists, so the writer has to create the whole chain of folders.
  const fs::path dir = work_dir("install") / "a" / "b";
  ASSERT_TRUE(cat::install_sticker_pictures(dir));
  for (const cat::Sticker& s : cat::builtin_stickers())
    EXPECT_EQ(read_file(dir / qm_core::folders::sticker_file_name(s.id)),
              cat::sticker_picture(s.id))
        << s.id;

  // A damaged copy is replaced; a file of the right size is left as it is.
  const fs::path happy = dir / "happy.png";
  {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the writer looks at it.
    std::ofstream(happy, std::ios::binary | std::ios::trunc) << "short";
  }
  const fs::path yes = dir / "yes.png";
  // Wrong bytes of the right length: if this copy survives, the writer goes by size and does not
  // compare contents.
  const std::string same_size(cat::sticker_picture("yes").size(), 'x');
  {
    std::ofstream(yes, std::ios::binary | std::ios::trunc) << same_size;
  }
  ASSERT_TRUE(cat::install_sticker_pictures(dir));
  EXPECT_EQ(read_file(happy), cat::sticker_picture("happy"));
  EXPECT_EQ(read_file(yes), same_size);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, cat::builtin_stickers().size()) << "no temporary file is left behind";
  // The pictures are two levels down, so the scratch folder itself is two parents up.
  fs::remove_all(dir.parent_path().parent_path());
}

// Using one sticker writes its picture alone, not the whole catalogue's.
TEST(CatalogStickers, OneStickersPictureIsWrittenAlone) {
  const fs::path dir = work_dir("one");
  ASSERT_TRUE(cat::install_sticker_picture("happy", dir));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(read_file(dir / "happy.png"), cat::sticker_picture("happy"));
  // An unknown id counts as success and writes nothing, so a caller can't tell it from a real
  // write by the result.
  ASSERT_TRUE(cat::install_sticker_picture("no-such-sticker", dir));
  EXPECT_FALSE(fs::exists(dir / "no-such-sticker.png"));
  fs::remove_all(dir);
}

TEST(CatalogStickers, WriterStopsAtTheFirstFileItCannotWrite) {
  // A folder standing where the first picture goes cannot be replaced by a file (not even by
  // root, unlike a read-only folder).
  const fs::path dir = work_dir("blocked");
  const auto stickers = cat::builtin_stickers();
  ASSERT_GE(stickers.size(), 2u);
  // Blocks the very first picture, so that the absence of the second shows the writer gave up and
  // did not carry on past the error.
  fs::create_directories(dir / qm_core::folders::sticker_file_name(stickers[0].id));
  const auto r = cat::install_sticker_pictures(dir);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find(stickers[0].id + ".png"), std::string::npos) << r.error();
  EXPECT_FALSE(fs::exists(dir / qm_core::folders::sticker_file_name(stickers[1].id)));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
  fs::remove_all(dir);
}

Project on(Aspect aspect, std::vector<Clip> clips = {}) {
  Project p;
  p.aspect = aspect;
  p.timeline.clips = std::move(clips);
  return p;
}

// Only the id and a start of one second are set. Length and rectangle keep their defaults, which
// the placement tests rely on.
ClipAddSticker sticker(std::string id) {
  ClipAddSticker a;
  a.sticker = std::move(id);
  a.start = secs(1);
  return a;
}

// Expects a successful result whose last change is the added clip; std::get throws on another
// kind. The reference points into r, so with a temporary result it is good only until the end of
// that statement.
const Clip& added_clip(const Result& r) {
  return std::get<qm_core::edit::change::ClipAdded>(r->back()).clip;
}

TEST(ClipAddSticker, DefaultPlacementKeepsTheLongerSideAt320ReferencePixels) {
  // "happy" is 664 x 562: 320 x 270.84 reference px, centred.
  struct Row {
    Aspect aspect;
    float width, height;
  };
  // Sizes are fractions of a canvas whose shorter side is 1080: 1920 x 1080, 1080 x 1920 and 1080
  // x 1080. The wide case gives 320 / 1920 = 0.1667 across and 270.84 / 1080 = 0.2508 down.
  const Row rows[] = {
      {Aspect::wide(), 320.0f / (1080.0f * 16 / 9), 320.0f * 562 / 664 / 1080},
      {Aspect::tall(), 320.0f / 1080, 320.0f * 562 / 664 / 1920},
      {Aspect::square(), 320.0f / 1080, 320.0f * 562 / 664 / 1080},
  };
  for (const Row& row : rows) {
    const Result r = run(on(row.aspect), sticker("happy"));
    ASSERT_TRUE(r) << r.error().message();
    const Clip& c = added_clip(r);
    EXPECT_NEAR(c.transform.width, row.width, 1e-6) << row.aspect.fmt();
    EXPECT_NEAR(c.transform.height, row.height, 1e-6) << row.aspect.fmt();
    // The position is the top left corner, so centring takes half the size from the middle: 0.5 -
    // 0.1667 / 2 = 0.4167.
    EXPECT_NEAR(c.transform.x, 0.5f - row.width / 2, 1e-6);
    EXPECT_NEAR(c.transform.y, 0.5f - row.height / 2, 1e-6);
  }
  // Written as plain numbers, so a mistake in the formulas of the table can't hide the same
  // mistake in the command.
  EXPECT_NEAR(added_clip(run(on(Aspect::wide()), sticker("happy"))).transform.width, 0.1667, 1e-4);
  EXPECT_NEAR(added_clip(run(on(Aspect::tall()), sticker("happy"))).transform.height, 0.1411, 1e-4);
}

TEST(ClipAddSticker, AddsAnImageClipShowingThePictureFromTheStickersFolder) {
  const Result r = run(on(Aspect::wide()), sticker(" happy\t"));
  ASSERT_TRUE(r) << r.error().message();
  // The media item comes before the clip that refers to it by id.
  ASSERT_EQ(r->size(), 2u);
  const auto& media = std::get<qm_core::edit::change::MediaAdded>(r->front()).media;
  EXPECT_EQ(media.path, qm_core::folders::sticker_file_path("happy").string());
  EXPECT_EQ(media.path, (qm_core::folders::cache_dir() / "Stickers" / "happy.png").string());
  EXPECT_EQ(media.kind, MediaKind::image);
  EXPECT_EQ(media.width, 664u);
  EXPECT_EQ(media.height, 562u);
  EXPECT_TRUE(media.transparent);
  EXPECT_FALSE(media.has_audio);

  const Clip& c = added_clip(r);
  EXPECT_EQ(c.kind, ClipKind::Image);
  EXPECT_EQ(c.track, TrackKind::Images);
  EXPECT_EQ(c.start, secs(1));
  // No length was given, so this is the default of three seconds.
  EXPECT_EQ(c.duration, secs(3));
  EXPECT_EQ(c.media_id, media.id);
  EXPECT_EQ(c.label, "Happy");
  const auto& image = std::get<qm_core::model::clip::ImageContent>(*c.content);
  EXPECT_EQ(image.fit, qm_core::model::clip::ImageFit::contain);
}

TEST(ClipAddSticker, ASecondUseReusesTheMediaItem) {
  Project p = on(Aspect::wide());
  const Result first = run(p, sticker("happy"));
  ASSERT_TRUE(first);
  // The second run can find the media item only in a project where the first run's changes were
  // applied.
  p = applied(p, *first);
  ASSERT_EQ(p.media.size(), 1u);
  const Result second = run(p, sticker("happy"));
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 1u) << "no second media item";
  EXPECT_EQ(added_clip(second).media_id, p.media.front().id);
  p = applied(p, *second);
  EXPECT_EQ(p.media.size(), 1u);
  EXPECT_EQ(p.timeline.clips.size(), 2u);
  // The second one overlaps the first, so it goes on the lane above.
  EXPECT_EQ(added_clip(second).lane_index, 1);
}

TEST(ClipAddSticker, Refusals) {
  std::string ids;
  for (const cat::Sticker& s : cat::builtin_stickers()) ids += (ids.empty() ? "" : ", ") + s.id;
  ClipAddSticker zero_length = sticker("happy");
  zero_length.duration = qm_core::Time{0};
  ClipAddSticker flat = sticker("happy");
  // A width of zero is enough to refuse the rectangle, even with a good height.
  flat.rect = qm_core::commands::clip::clip_add_content::CanvasRect{0.1f, 0.1f, 0, 0.2f};
  ClipAddSticker nan = sticker("happy");
  // NaN fails every ordered comparison, so a plain test for zero or less would let it through.
  // This row holds the check to a form that NaN can't pass.
  nan.rect = qm_core::commands::clip::clip_add_content::CanvasRect{0, 0, NAN, 0.2f};
  // The refusal quotes the id exactly as typed, spaces included, even though the lookup ignores
  // spaces around it.
  const std::pair<ClipAddSticker, std::string> rows[] = {
      {sticker("Happy"), "no sticker called \"Happy\"; there are: " + ids},
      {sticker(" smile "), "no sticker called \" smile \"; there are: " + ids},
      {zero_length, "duration must be positive"},
      {flat, "rect width and height must be positive"},
      {nan, "rect width and height must be positive"},
  };
  for (const auto& [args, message] : rows) {
    const Result r = run(on(Aspect::wide()), args);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().message(), message);
  }
  ClipAddSticker off_canvas = sticker("happy");
  // Only the size is checked, not the position: this rectangle runs from -1 to -0.7 down the
  // canvas, wholly above it, and is still accepted.
  off_canvas.rect = qm_core::commands::clip::clip_add_content::CanvasRect{-0.2f, -1, 0.3f, 0.3f};
  EXPECT_TRUE(run(on(Aspect::wide()), off_canvas));
}

}  // namespace catalog_stickers_test
