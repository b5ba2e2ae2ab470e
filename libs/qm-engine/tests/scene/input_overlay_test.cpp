// Recording input logs and what they draw over the recording: the pointer, click ripples and
// key chips, checked against numbers worked out by hand from the overlay rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "decode/media_tools.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/frame_clips.hpp"
#include "scene/input_overlay.hpp"
#include "scene/key_captions.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace presentation = qm_core::model::presentation;

TEST(InputOverlay, KeyChipWidthsComeFromTheirCharacters) {
  const std::vector<std::string> labels{"⌘K", "Shift", "", "é"};
  const std::vector<float> widths = key_caption_widths(labels, 20, 12);
  // 2 × 12 + characters × 20 × 0.62, counting code points, not bytes.
  ASSERT_EQ(widths.size(), 4u);
  EXPECT_FLOAT_EQ(widths[0], 24 + 2 * 20 * 0.62f);
  EXPECT_FLOAT_EQ(widths[1], 24 + 5 * 20 * 0.62f);
  EXPECT_FLOAT_EQ(widths[2], 24);
  EXPECT_FLOAT_EQ(widths[3], 24 + 20 * 0.62f);
  EXPECT_TRUE(key_caption_widths({}, 20, 12).empty());
}

TEST(InputLog, Reading) {
  struct Row {
    const char* name;
    const char* text;
    bool reads;
  };
  const Row rows[] = {
      {"everything", R"({"version":1,"rect":[0,0,1920,1080],"moves":[[0,0.5,0.5,1]],
        "clicks":[[10,20,0.5,0.5,0]],"keys":[{"label":"⌘C","t":5,"mods":1}],
        "cursors":[{"file":"c0.png","hot":[3,4],"size":[32,32]}]})",
       true},
      {"the area as an object", R"({"rect":{"x":0,"y":0,"width":100,"height":50}})", true},
      {"modifiers as a flag", R"({"keys":[{"label":"a","t":1,"mods":true}]})", true},
      {"an empty object", "{}", true},
      {"trailing text", R"({"moves":[]} x)", false},
      {"not an object", "[]", false},
      {"a move without a position", R"({"moves":[[0]]})", false},
      {"a key without a label", R"({"keys":[{"t":1}]})", false},
      {"a cursor index past 16 bits", R"({"moves":[[0,0,0,70000]]})", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(input_log::parse_input_log(r.text).has_value(), r.reads);
  }
  const auto log = input_log::parse_input_log(rows[0].text);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->rect, (std::array<double, 4>{0, 0, 1920, 1080}));
  EXPECT_EQ(log->clicks[0], (input_log::Click{10, 20, 0.5f, 0.5f, 0}));
  EXPECT_EQ(log->keys[0].mods, 1u);
  EXPECT_EQ(log->cursors[0].hot, (std::array<float, 2>{3, 4}));
  // Moves are searched by time, so they are kept in time order.
  const auto unsorted = input_log::parse_input_log(R"({"moves":[[20,1,1],[10,0,0]]})");
  ASSERT_TRUE(unsorted);
  EXPECT_EQ(unsorted->moves[0].t, 10);
  // Pieces recorded before the present form: objects timed by "t_us", the button and the
  // modifiers by name.
  const auto old = input_log::parse_input_log(
      R"({"rect":{"x":0,"y":0,"width":800,"height":600},"moves":[{"t_us":5,"x":0.25,"y":0.75}],
          "clicks":[{"t_us":800000,"x":0.5,"y":0.5,"button":"right"}],
          "keys":[{"t_us":9,"key":"S","modifiers":["Ctrl","Shift"]}],"cursors":[]})");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->moves, (std::vector<input_log::PointerMove>{{5, 0.25f, 0.75f, 0}}));
  EXPECT_EQ(old->clicks, (std::vector<input_log::Click>{{800000, 800000, 0.5f, 0.5f, 1}}));
  EXPECT_EQ(old->keys, (std::vector<input_log::KeyPress>{{"Ctrl+Shift+S", 9, 3}}));
}

// A log that doesn't read says which record is wrong and how.
TEST(InputLog, MessagesNameTheRecord) {
  const std::pair<const char*, const char*> rows[] = {
      {R"("log")", R"(invalid type: string "log", expected struct InputLog)"},
      {R"({"moves":[{"x":0.5,"y":0.5}]})", "invalid type: map, expected tuple struct CursorMove"},
      {R"({"moves":[[0]]})", "invalid length 1, expected tuple struct CursorMove with 4 elements"},
      {R"({"clicks":[[1,2,0.5]]})",
       "invalid length 3, expected tuple struct Click with 5 elements"},
      {R"({"clicks":["x"]})", R"(invalid type: string "x", expected tuple struct Click)"},
      {R"({"keys":[{"t":1}]})", "missing field `label`"},
      {R"({"keys":[7]})", "invalid type: integer `7`, expected struct KeyPress"},
      // The older form's key, not text.
      {R"({"keys":[{"t_us":1,"key":10}]})", "invalid type: integer `10`, expected a string"},
      {R"({"keys":[{"t_us":1,"key":null,"modifiers":["Ctrl"]}]})",
       "invalid type: null, expected a string"},
      {R"({"cursors":[{"file":"c.png","hot":[1,2]}]})", "missing field `size`"},
      {R"({"cursors":[[]]})", "invalid length 0, expected struct CursorImage with 3 elements"},
      {R"({"moves":[[0,0,0,70000]]})", "invalid value: integer `70000`, expected u16"},
      {R"({"moves":[]} x)", "trailing characters at line 1 column 14"},
  };
  for (const auto& [text, message] : rows) {
    SCOPED_TRACE(text);
    const auto read = input_log::read_input_log(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), message);
  }
}

// A log read from its file names the file in what it says: the reader's own words after it.
TEST(InputLog, AFileThatDoesntReadIsNamedByItsPath) {
  const auto dir = qm_test::media::work_dir();
  const auto log = dir / "screen.input.json";
  std::ofstream(log) << R"({"keys":[{"t_us":1,"key":10}]})";
  const auto read = input_log::read_input_log_file(log.string());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "the input log " + log.string() +
                              " doesn't read: invalid type: integer `10`, expected a string");
  std::filesystem::create_directory(dir / "folder.json");
  const auto folder = input_log::read_input_log_file((dir / "folder.json").string());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("the input log " + (dir / "folder.json").string() +
                                         " can't be read: "))
      << folder.error();
  std::ofstream(log, std::ios::trunc) << R"({"keys":[{"t_us":1,"key":"a"}]})";
  EXPECT_TRUE(input_log::read_input_log_file(log.string()));
}

TEST(InputLog, CacheRemembersAMissingLog) {
  const auto path = (qm_test::media::work_dir() / "input.json").string();
  EXPECT_FALSE(input_log::input_log_cached(path));
  std::ofstream(path) << R"({"moves":[[0,0.25,0.75]]})";
  EXPECT_FALSE(input_log::input_log_cached(path));  // still none while these caches last

  const auto other = (qm_test::media::work_dir() / "other.json").string();
  std::ofstream(other) << R"({"moves":[[0,0.25,0.75]]})";
  const auto a = input_log::input_log_cached(other), b = input_log::input_log_cached(other);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
}

TEST(InputLog, PointerSampling) {
  input_log::InputLog log;
  log.moves = {{0, 0, 0, 1}, {100, 1, 0.5f, 2}};
  EXPECT_FALSE(input_log::pointer_position_at(log.moves, -1));
  EXPECT_EQ(input_log::pointer_position_at(log.moves, 25),
            (input_log::PointerSample{0.25f, 0.125f, 1}));
  EXPECT_EQ(input_log::pointer_position_at(log.moves, 500), (input_log::PointerSample{1, 0.5f, 2}));
  EXPECT_EQ(input_log::pointer_time_at_or_before(log.moves, 99), 0);

  // With 0.07 s of smoothing and the first sample 30 ms back, the samples at t and
  // t − 23.333 ms are averaged with weights 1 and 0.7165313.
  input_log::InputLog moving;
  moving.moves = {{0, 0, 0}, {30000, 0.3f, 0}};
  const auto s = input_log::smoothed_pointer_at(moving, 30000, 0.07f);
  ASSERT_TRUE(s);
  const double back = 0.3 * (30000 - 23333) / 30000.0;
  EXPECT_NEAR(s->x, (0.3 + 0.7165313 * back) / 1.7165313, 1e-5);

  input_log::InputLog still;
  still.moves = {{0, 0.4f, 0.6f}, {1000000, 0.4f, 0.6f}};
  for (float smoothing : {0.0f, 0.07f, 0.5f})
    EXPECT_EQ(input_log::smoothed_pointer_at(still, 900000, smoothing),
              (input_log::PointerSample{0.4f, 0.6f, 0}));
}

TEST(InputLog, PointerTimeAtOrBeforeIsTheLastSampleNotAfterT) {
  const std::vector<input_log::PointerMove> moves = {
      {100, 0, 0}, {200, 0, 0}, {200, 1, 1}, {400, 0, 0}};
  const std::pair<std::int64_t, std::optional<std::int64_t>> cases[] = {
      {99, std::nullopt}, {100, 100}, {199, 100},       {200, 200},
      {399, 200},         {400, 400}, {9'000'000, 400},
  };
  for (const auto& [t, expected] : cases)
    EXPECT_EQ(input_log::pointer_time_at_or_before(moves, t), expected) << t;
  EXPECT_FALSE(input_log::pointer_time_at_or_before({}, 0));
}

TEST(InputLog, PointerTrackResampleStepsByTheRateFromTheFirstSampleToTheLast) {
  constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    std::vector<input_log::PointerMove> moves;
    double rate;
    std::int64_t length;  // of the recording, µs
    std::vector<input_log::ResampledPointer> expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, 5, top, {}},
      {"out of order", {{500, 0, 0}, {100, 1, 1}}, 5, top, {}},
      {"one sample", {{250'000, 0.5f, 0.5f}}, 5, top, {{0.25, 0.5f, 0.5f}}},
      {"five a second, the last included",
       {{0, 0, 0}, {400'000, 0.4f, 0.8f}},
       5,
       top,
       {{0, 0, 0}, {0.2, 0.2f, 0.4f}, {0.4, 0.4f, 0.8f}}},
      {"the last between steps",
       {{0, 0, 0}, {300'000, 0.3f, 0}},
       5,
       top,
       {{0, 0, 0}, {0.2, 0.2f, 0}}},
      {"shares held to 0..1, not a number as 0",
       {{0, -0.5f, 1.5f}, {1'000'000, nan, 0.5f}},
       1,
       top,
       {{0, 0, 1}, {1, 0, 0.5f}}},
      {"rate 0 steps by 10 s",
       {{0, 0, 0}, {25'000'000, 1, 1}},
       0,
       top,
       {{0, 0, 0}, {10, 0.4f, 0.4f}, {20, 0.8f, 0.8f}}},
      {"a rate that is not a number steps by 1 µs",
       {{0, 0, 0}, {2, 1, 0}},
       std::nan(""),
       top,
       {{0, 0, 0}, {1e-6, 0.5f, 0}, {2e-6, 1, 0}}},
      {"at the end of time",
       {{top - 1, 0.25f, 0.25f}, {top, 0.75f, 0.75f}},
       5,
       top,
       {{double(top - 1) / 1e6, 0.25f, 0.25f}}},
      // A move 285,000 years on, beside a 1 s recording: only the recording's second is sampled,
      // the pointer on its way there.
      {"a last move far past the recording",
       {{0, 0.5f, 0.5f}, {9'000'000'000'000'000'000, 0.6f, 0.6f}},
       5,
       1'000'000,
       {{0, 0.5f, 0.5f},
        {0.2, 0.5f, 0.5f},
        {0.4, 0.5f, 0.5f},
        {0.6, 0.5f, 0.5f},
        {0.8, 0.5f, 0.5f},
        {1, 0.5f, 0.5f}}},
      {"a first move long before the recording",
       {{bottom, 0.2f, 0.2f}, {400'000, 0.4f, 0.4f}},
       5,
       1'000'000,
       {{0, 0.4f, 0.4f}, {0.2, 0.4f, 0.4f}, {0.4, 0.4f, 0.4f}}},
      {"every move before the recording: where it was left, at its start",
       {{-500'000, 0.3f, 0.7f}},
       5,
       1'000'000,
       {{0, 0.3f, 0.7f}}},
      {"every move after the recording", {{2'000'000, 0.3f, 0.7f}}, 5, 1'000'000, {}},
  };
  for (const Case& c : cases) {
    const auto got = input_log::pointer_track_resample(c.moves, c.rate, c.length);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].seconds, c.expected[i].seconds) << c.what << " " << i;
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-6) << c.what << " " << i;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-6) << c.what << " " << i;
    }
  }
}

// However far apart a log's moves and however fine the rate, one resampling stays within its
// most samples, spread evenly over the span from the first move to the last.
TEST(InputLog, PointerTrackResampleKeepsToItsMostSamples) {
  const std::vector<input_log::PointerMove> moves{{0, 0, 0}, {86'400'000'000, 1, 1}};
  const auto got = input_log::pointer_track_resample(moves, 1e6, 86'400'000'000);
  ASSERT_LE(got.size(), input_log::kMostResampled);
  ASSERT_GT(got.size(), input_log::kMostResampled - 16);
  EXPECT_EQ(got.front().seconds, 0);
  const double step = got[1].seconds - got[0].seconds;
  EXPECT_NEAR(got.back().seconds, step * double(got.size() - 1), 1e-6);
  EXPECT_GT(got.back().seconds + step, 86'400.0);
}

// The times a log may hold beside a recording of a given length: up to the slack before its
// start and after its end. Presses, releases and key presses count as moves do.
TEST(InputLog, TimesOutsideTheRecording) {
  constexpr std::int64_t second = 1'000'000;
  const auto log_of = [](std::string_view text) { return input_log::read_input_log(text).value(); };
  const struct {
    const char* what;
    input_log::InputLog log;
    std::optional<std::int64_t> outside;
  } rows[] = {
      {"nothing timed", log_of("{}"), std::nullopt},
      {"moves within", log_of(R"({"moves":[[-1000000,0,0],[4000000,1,1]]})"), std::nullopt},
      {"the 150-byte log", log_of(R"({"moves":[[0,0.5,0.5,0],[9000000000000000000,0.6,0.6,0]]})"),
       9'000'000'000'000'000'000},
      {"a move a slack and a microsecond early", log_of(R"({"moves":[[-1000001,0,0]]})"),
       -1'000'001},
      {"a release past the end", log_of(R"({"clicks":[[100,4000001,0.5,0.5,0]]})"), 4'000'001},
      {"a key past the end", log_of(R"({"keys":[{"label":"a","t":9000000}]})"), 9'000'000},
      {"the end of time", log_of(R"({"moves":[[9223372036854775807,0,0]]})"),
       std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(input_log::time_outside(r.log, 3 * second, second), r.outside);
  }
  // A length at the end of time leaves no room past it to overflow into.
  EXPECT_EQ(input_log::time_outside(rows[6].log, std::numeric_limits<std::int64_t>::max(), second),
            std::nullopt);
}

TEST(InputOverlay, HexColours) {
  struct Row {
    const char* text;
    std::array<float, 3> rgb;
  };
  for (const Row& r :
       {Row{"#E7226C", {0xE7 / 255.f, 0x22 / 255.f, 0x6C / 255.f}},
        Row{"##E7226C", {0xE7 / 255.f, 0x22 / 255.f, 0x6C / 255.f}},
        // An eight-digit colour is its first six digits; a sign or three digits is no colour.
        Row{"#E7226C80", {0xE7 / 255.f, 0x22 / 255.f, 0x6C / 255.f}}, Row{"+00FF00", {1, 1, 1}},
        Row{"#0F0", {1, 1, 1}}, Row{"red", {1, 1, 1}}, Row{"", {1, 1, 1}},
        Row{"#123456789", {1, 1, 1}}}) {
    SCOPED_TRACE(r.text);
    const auto got = hex_rgb_or_white(r.text);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[std::size_t(i)], r.rgb[std::size_t(i)], 1e-6f);
  }
}

const OverlayFrame kFrame{1920, 1080, 1, 1.8f, false};

// Only quads: every sprite is a picture of the pointer.
std::vector<draw_list::Shape> ripples(const input_log::InputLog& log, std::int64_t t,
                                      presentation::CursorStyle style) {
  draw_list::Scene s;
  draw_cursor(s, log, "/x/input.json", t, {}, 1, kFrame, style, {});
  return s.quads;
}

TEST(InputOverlay, ClickRipples) {
  input_log::InputLog log;
  log.clicks = {{1000000, 1100000, 0.5f, 0.5f, 0}};
  presentation::CursorStyle style;
  style.show = false;
  // 100 ms after the press: e = 1 − 100/450, radius (1 − e³)·22 + 8 at k = 1.5.
  const auto q = ripples(log, 1100000, style);
  ASSERT_EQ(q.size(), 1u);
  const double e = 1 - 100.0 / 450, r = ((1 - e * e * e) * 22 + 8) * 1.5;
  EXPECT_NEAR(q[0].rect.z / 2, r, 1e-3);
  EXPECT_NEAR(q[0].rect.x + q[0].rect.z / 2, 960, 1e-3);
  EXPECT_NEAR(q[0].fill.w, e * 0.6, 1e-5);
  EXPECT_EQ(q[0].shape.x, 1.0f);
  EXPECT_TRUE(ripples(log, 1450000, style).empty());
  EXPECT_TRUE(ripples(log, 999999, style).empty());
  style.click_ring = true;
  const auto ring = ripples(log, 1100000, style);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].fill.w, 0.0f);
  EXPECT_NEAR(ring[0].stroke.w, e * 0.6, 1e-5);
  EXPECT_NEAR(ring[0].shape.z, 4.5, 1e-5);
}

struct Drawn {
  std::string source;
  float opacity = 0;
};
std::optional<Drawn> pointer_picture(const input_log::InputLog& log, std::int64_t t,
                                     presentation::CursorStyle style,
                                     RecordingPlacement placement = {},
                                     const std::string& log_path = "/x/input.json") {
  draw_list::Scene s;
  draw_cursor(s, log, log_path, t, placement, 1, kFrame, style, {});
  if (s.sprites.empty()) return std::nullopt;
  const auto& l = *s.sprites[0].layer;
  const auto* image = std::get_if<layers::ImageSource>(&l.source);
  if (!image) return std::nullopt;
  return Drawn{image->path, l.opacity};
}

TEST(InputOverlay, PointerPictureFadeAndDrag) {
  input_log::InputLog log;
  log.rect = {0, 0, 1000, 1000};
  log.moves = {{0, 0.5f, 0.5f}};
  presentation::CursorStyle style;
  style.click_highlight = false;
  // Standing still: full for 1.5 s, then a 250 ms fade.
  EXPECT_NEAR(pointer_picture(log, 1600000, style)->opacity, 0.6f, 1e-4);
  EXPECT_FALSE(pointer_picture(log, 1750000, style));
  EXPECT_EQ(pointer_picture(log, 0, style)->source, "qm:cursor/mac_cursor");

  // A held button: dragging once the pointer is more than 4 recorded pixels from the press.
  for (const auto& [moved, source] :
       {std::pair{0.003f, "qm:cursor/mac_cursor"}, std::pair{0.005f, "qm:cursor/drag_light"}}) {
    SCOPED_TRACE(moved);
    input_log::InputLog drag = log;
    drag.moves.push_back({100000, 0.5f + moved, 0.5f});
    drag.clicks = {{50000, 500000, 0.5f, 0.5f, 0}};
    style.motion = presentation::CursorMotion::rapid;
    EXPECT_EQ(pointer_picture(drag, 200000, style)->source, source);
  }

  // Past the recording's right edge by more than its 2 px margin: nothing.
  input_log::InputLog outside = log;
  outside.moves = {{0, 1.0002f, 0.5f}};  // within the margin, half a pixel of it left
  EXPECT_TRUE(pointer_picture(outside, 0, style));
  outside.moves = {{0, 1.02f, 0.5f}};
  EXPECT_FALSE(pointer_picture(outside, 0, style));
}

// A recorded cursor image is drawn only from beside its log, its links followed there: a name
// that leads anywhere else on the machine draws the built-in picture, as a log without images
// does.
TEST(InputOverlay, RecordedCursorPicturesComeFromBesideTheLog) {
  namespace fs = std::filesystem;
  const fs::path dir = qm_test::media::work_dir();
  const fs::path recording = dir / "take", elsewhere = dir / "elsewhere";
  fs::create_directories(recording);
  fs::create_directories(elsewhere);
  for (const fs::path& file : {recording / "arrow.png", recording / "hand.png",
                               elsewhere / "secret.png", dir / "beside-the-folder.png"})
    std::ofstream(file) << "picture";
  fs::create_symlink(elsewhere / "secret.png", recording / "link-out.png");
  fs::create_symlink("hand.png", recording / "link-in.png");
  const std::string log_path = (recording / "screen-1.input.json").string();
  const std::string canonical_take = fs::canonical(recording).string();

  input_log::InputLog log;
  log.rect = {0, 0, 1000, 1000};
  log.moves = {{0, 0.5f, 0.5f}};
  presentation::CursorStyle style;
  style.click_highlight = false;
  const struct {
    std::string file;
    std::string drawn;
  } rows[] = {
      {"arrow.png", canonical_take + "/arrow.png"},
      {"link-in.png", canonical_take + "/hand.png"},
      {"../elsewhere/secret.png", "qm:cursor/mac_cursor"},
      {"../beside-the-folder.png", "qm:cursor/mac_cursor"},
      {(elsewhere / "secret.png").string(), "qm:cursor/mac_cursor"},
      {"link-out.png", "qm:cursor/mac_cursor"},
      {"missing.png", "qm:cursor/mac_cursor"},
      {"", "qm:cursor/mac_cursor"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    log.cursors = {{r.file, {1, 2}, {32, 32}}};
    const auto drawn = pointer_picture(log, 0, style, {}, log_path);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->source, r.drawn);
  }
  // What a log names outside its folder can be told from the names alone.
  const std::pair<std::vector<input_log::CursorImage>, std::optional<std::string>> names[] = {
      {{{"arrow.png", {}, {}}, {"link-out.png", {}, {}}}, std::nullopt},
      {{{"arrow.png", {}, {}}, {"../x.png", {}, {}}}, "../x.png"},
      {{{"/etc/x.png", {}, {}}}, "/etc/x.png"},
      {{{"cursors/x.png", {}, {}}}, "cursors/x.png"},
      {{{"..", {}, {}}}, ".."},
  };
  for (const auto& [cursors, elsewhere_file] : names) {
    input_log::InputLog named;
    named.cursors = cursors;
    EXPECT_EQ(input_log::cursor_file_elsewhere(named), elsewhere_file);
  }
}

TEST(InputOverlay, KeyChips) {
  input_log::InputLog log;
  presentation::KeysStyle style;
  auto chips = [&](std::int64_t t) {
    draw_list::Scene s;
    draw_key_chips(s, log, t, style, kFrame);
    return s;
  };
  log.keys = {{"Ctrl+C", 0, 1}};
  // Defaults at 1080 lines: a six-character chip 167.28 wide and 64.6 high, row centred.
  auto s = chips(60000);
  ASSERT_EQ(s.quads.size(), 1u);
  EXPECT_NEAR(s.quads[0].rect.z, 2 * 20.4 + 6 * 34 * 0.62, 1e-3);
  EXPECT_NEAR(s.quads[0].rect.w, 64.6, 1e-3);
  EXPECT_NEAR(s.quads[0].rect.x, 960 - s.quads[0].rect.z / 2, 1e-3);
  EXPECT_NEAR(s.quads[0].fill.w, 0.7 * 0.48, 1e-5);
  ASSERT_EQ(s.sprites.size(), 1u);
  EXPECT_NEAR(s.sprites[0].layer->opacity, 0.48, 1e-5);
  EXPECT_NEAR(chips(1100000).quads[0].fill.w, 0.7 * 0.4, 1e-4);
  EXPECT_TRUE(chips(1200000).quads.empty());

  // Only modifiers 1, 4 and 8 count, unless every press is asked for.
  log.keys = {{"a", 0, 2}, {"b", 0, 4}, {"c", 0, 9}, {"d", 0, 0}};
  EXPECT_EQ(chips(500000).quads.size(), 2u);
  style.unmodified = true;
  style.max_chips = 4;
  EXPECT_EQ(chips(500000).quads.size(), 4u);
  style.max_chips = 3;

  // The newest three of five, oldest on the left; no limit counts as one.
  log.keys.clear();
  for (int i = 0; i < 5; ++i)
    log.keys.push_back({std::string(std::size_t(i + 1), 'x'), i * 1000, 1});
  style.unmodified = false;
  s = chips(200000);
  ASSERT_EQ(s.quads.size(), 3u);
  EXPECT_LT(s.quads[0].rect.x, s.quads[1].rect.x);
  EXPECT_NEAR(s.quads[0].rect.z, 2 * 20.4 + 3 * 34 * 0.62, 1e-3);
  style.max_chips = 0;
  EXPECT_EQ(chips(200000).quads.size(), 1u);
}

// A full-canvas recording with its log beside it.
Project recording_with_log(const std::string& log_text) {
  const auto dir = qm_test::media::work_dir();
  const auto log = (dir / "rec-input.json").string();
  std::ofstream(log) << log_text;
  Project p = qm_core::model::project::new_project("t");
  auto& m = add_media(p, (dir / "rec.mp4").string(), 1920, 1080, ms(10000));
  m.input = log;
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(5000));
  return p;
}

// The last ramp holds the pointer's ripple and picture; the key chip is drawn after it.
void expect_pointer_in_last_ramp(const std::vector<std::uint8_t>& order) {
  using K = draw_list::SceneKind;
  const auto last_begin = std::find(order.rbegin(), order.rend(), std::uint8_t(K::RampBegin));
  ASSERT_NE(last_begin, order.rend());
  const std::size_t begin = std::size_t(order.rend() - last_begin) - 1;
  ASSERT_LE(begin + 4, order.size());
  EXPECT_EQ(order[begin + 1], std::uint8_t(K::Quad));
  EXPECT_EQ(order[begin + 2], std::uint8_t(K::Sprite));
  EXPECT_EQ(order[begin + 3], std::uint8_t(K::RampEnd));
  EXPECT_GT(order.size(), begin + 4) << "the key chip is drawn outside the ramp";
}

TEST(InputOverlay, FrameSceneDrawsTheFramedRecordingsInput) {
  Project p = recording_with_log(
      R"({"moves":[[0,0.25,0.5]],"clicks":[[900000,950000,0.25,0.5,0]],
          "keys":[{"label":"Ctrl+S","t":800000,"mods":1}]})");
  const auto f = build_frame_scene(p, ms(1000), 640, 360);
  ASSERT_GE(f.scene.quads.size(), 2u);
  // The ripple sits on the pointer: a quarter across the output.
  const auto& ripple = f.scene.quads[0];
  EXPECT_NEAR(ripple.rect.x + ripple.rect.z / 2, 160, 1e-2);
  EXPECT_EQ(f.scene.sprites.size(), 2u);  // the pointer picture and the chip's label
  EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());
  EXPECT_EQ(f.lane_owners.back(), (LaneKey{clip::TrackKind::Screen, 0}));
}

// A mirrored recording shows its pointer and clicks turned over with its picture: the ripple of a
// click a quarter across lands three quarters across, and a quarter down three quarters down.
TEST(InputOverlay, AMirroredRecordingsPointerIsTurnedOverWithIt) {
  for (const auto& [h, v] :
       {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
    Project p =
        recording_with_log(R"({"moves":[[0,0.25,0.25]],"clicks":[[900000,950000,0.25,0.25,0]]})");
    p.timeline.clips.back().transform.flip_h = h;
    p.timeline.clips.back().transform.flip_v = v;
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_FALSE(f.scene.quads.empty());
    const auto& ripple = f.scene.quads[0];
    EXPECT_NEAR(ripple.rect.x + ripple.rect.z / 2, h ? 480 : 160, 1e-2) << h << v;
    EXPECT_NEAR(ripple.rect.y + ripple.rect.w / 2, v ? 270 : 90, 1e-2) << h << v;
    ASSERT_EQ(f.scene.sprites.size(), 1u);
    // The pointer picture's hot spot (its top left, nearly) sits on the turned-over point.
    EXPECT_NEAR(f.scene.sprites[0].layer->position[0], h ? 480 : 160, 3) << h << v;
    EXPECT_NEAR(f.scene.sprites[0].layer->position[1], v ? 270 : 90, 3) << h << v;
  }
}

// A focus layer over the recording blurs the pointer, clicks and keys with the recording: they
// go in once, before the first focus layer; without one they lie over everything.
TEST(InputOverlay, AFocusLayerOverTheRecordingBlursItsPointerToo) {
  namespace focus = qm_core::model::focus;
  using K = draw_list::SceneKind;
  Project p = recording_with_log(
      R"({"moves":[[0,0.25,0.5]],"clicks":[[900000,950000,0.25,0.5,0]],
          "keys":[{"label":"Ctrl+S","t":800000,"mods":1}]})");
  const auto plain = build_frame_scene(p, ms(1000), 640, 360).scene.order;
  for (int i = 0; i < 2; ++i) {
    auto c = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(2000));
    c.lane_index = std::uint16_t(i);
    c.content = clip::ClipContent{clip::FocusLayerContent{}};
    focus::Focus f;
    f.shape = focus::FocusShape::Band;
    f.blur = 24;
    c.focus = f;
    p.timeline.clips.push_back(std::move(c));
  }
  const auto f = build_frame_scene(p, ms(1000), 640, 360);
  const auto& order = f.scene.order;
  ASSERT_EQ(std::count(order.begin(), order.end(), std::uint8_t(K::BackdropRamp)), 2);
  const auto first_focus = std::size_t(
      std::find(order.begin(), order.end(), std::uint8_t(K::BackdropRamp)) - order.begin());
  // Everything the plain frame draws over the recording comes before the first focus layer.
  EXPECT_EQ(std::vector<std::uint8_t>(order.begin(), order.begin() + std::ptrdiff_t(first_focus)),
            plain);
  EXPECT_EQ(f.scene.sprites.size(), 2u) << "drawn once";
  EXPECT_EQ(f.lane_owners.size(), order.size());
  EXPECT_EQ(f.lane_owners[first_focus - 1], (LaneKey{clip::TrackKind::Screen, 0}));
}

TEST(InputOverlay, APointerBlursWithItsBlurredRecording) {
  Project p = recording_with_log(
      R"({"moves":[[0,0.25,0.5]],"clicks":[[900000,950000,0.25,0.5,0]],
          "keys":[{"label":"Ctrl+S","t":800000,"mods":1}]})");
  p.timeline.clips[0].blur_ramp = qm_core::model::blur_ramp::BlurRamp{};
  const auto f = build_frame_scene(p, ms(1000), 640, 360);
  ASSERT_EQ(f.scene.ramps.size(), 2u) << "the recording's ramp, and the same over its pointer";
  for (const auto member : {&draw_list::Ramp::box_, &draw_list::Ramp::shape, &draw_list::Ramp::dir})
    EXPECT_EQ(f.scene.ramps[0].*member, f.scene.ramps[1].*member);
  expect_pointer_in_last_ramp(f.scene.order);
  EXPECT_EQ(f.lane_owners.size(), f.scene.order.size());

  // Without a ramp on the recording its pointer is drawn plainly.
  p.timeline.clips[0].blur_ramp.reset();
  EXPECT_TRUE(build_frame_scene(p, ms(1000), 640, 360).scene.ramps.empty());
}

TEST(InputOverlay, WithoutABlurRampThePointerTakesTheFocusRegionAsABand) {
  // On a 640 x 360 frame a focus blur of 36 px at 1080p is 12 px; the recording fills the frame.
  namespace focus = qm_core::model::focus;
  constexpr float kRad = 0.017453292f;
  auto focused = [](focus::FocusShape shape, auto&& set) {
    focus::Focus f;
    f.shape = shape;
    f.blur = 36;
    f.angle = 10;
    f.x = 0.4f;
    f.y = 0.6f;
    set(f);
    return f;
  };
  struct Row {
    const char* name;
    focus::Focus f;
    float own_measure;  // the recording's own focus blur keeps its kind
    draw_list::Vec4 shape;  // the pointer's ramp: turn, blur, start, end
    float bokeh;
  };
  const std::vector<Row> rows = {
      {"band",
       focused(focus::FocusShape::Band,
               [](focus::Focus& f) {
                 f.sharp = 0.3f;
                 f.softness = 0.1f;
               }),
       2,
       {0, 12, 0.15f, 0.25f},
       0},
      {"round spot with bokeh",
       focused(focus::FocusShape::Spot,
               [](focus::Focus& f) {
                 f.sharp = 0.2f;
                 f.softness = 0.3f;
                 f.look = focus::FocusLook::Bokeh;
               }),
       3,
       {0, 12, 0.2f, 0.5f},
       1},
      {"fade",
       focused(focus::FocusShape::Fade,
               [](focus::Focus& f) {
                 f.start = 0.2f;
                 f.end = 0.7f;
               }),
       0,
       {0, 12, 0.2f, 0.7f},
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Project p = recording_with_log(
        R"({"moves":[[0,0.25,0.5]],"clicks":[[900000,950000,0.25,0.5,0]],
            "keys":[{"label":"Ctrl+S","t":800000,"mods":1}]})");
    p.timeline.clips[0].focus = r.f;
    const auto f = build_frame_scene(p, ms(1000), 640, 360);
    ASSERT_EQ(f.scene.ramps.size(), 2u) << "the recording's own focus blur, and the pointer's";
    EXPECT_EQ(f.scene.ramps[0].dir.y, r.own_measure);
    const auto& ramp = f.scene.ramps[1];
    EXPECT_EQ(ramp.box_, (draw_list::Vec4{320, 180, 320, 180}));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((&ramp.shape.x)[i], (&r.shape.x)[i], 1e-5) << i;
    EXPECT_NEAR(ramp.dir.x, 10 * kRad, 1e-6);
    EXPECT_EQ(ramp.dir.y, 2) << "always a band";
    EXPECT_EQ(ramp.dir.z, 0) << "linear";
    EXPECT_EQ(ramp.focus, (draw_list::Vec4{0.4f, 0.6f, r.bokeh, 0}));
    EXPECT_EQ(ramp.win, draw_list::Vec4{});
    EXPECT_EQ(ramp.bloom, draw_list::Vec4{});
    EXPECT_EQ(ramp.mask, draw_list::Vec4{});
    expect_pointer_in_last_ramp(f.scene.order);
  }

  // Under half a pixel of blur neither the recording nor its pointer is blurred.
  Project p = recording_with_log(R"({"moves":[[0,0.25,0.5]]})");
  p.timeline.clips[0].focus =
      focused(focus::FocusShape::Band, [](focus::Focus& f) { f.blur = 1.4f; });
  EXPECT_TRUE(build_frame_scene(p, ms(1000), 640, 360).scene.ramps.empty());
}

TEST(InputOverlay, TheFramedRecordingsLensFocusIsItsDepthOfField) {
  namespace focus = qm_core::model::focus;
  Project p = recording_with_log(R"({"moves":[[0,0.25,0.5]]})");
  focus::Focus lens;
  lens.shape = focus::FocusShape::Lens;
  lens.blur = 30;
  lens.sharp = 0.2f;
  lens.x = 0.3f;
  lens.y = 0.7f;
  lens.look = focus::FocusLook::Bokeh;
  p.timeline.clips[0].focus = lens;
  p.timeline.clips[0].transform.rotate_x = 35;
  const auto f = build_frame_scene(p, ms(1000), 640, 360);
  EXPECT_TRUE(f.scene.ramps.empty()) << "a lens outside a device is no ramp";
  const auto& cam = f.framed_camera;
  EXPECT_NEAR(cam.focus.x, 0.3f, 1e-6);
  EXPECT_NEAR(cam.focus.y, 0.7f, 1e-6);
  EXPECT_NEAR(cam.focus.z, 10, 1e-4) << "30 px at 1080p on 360 lines";
  EXPECT_NEAR(cam.enhance.y, 0.2f * 0.25f * 360, 1e-4) << "depth that stays sharp";
  EXPECT_EQ(cam.enhance.z, 1) << "bokeh";

  // Other shapes blur through ramps, not the record's depth of field.
  lens.shape = focus::FocusShape::Band;
  p.timeline.clips[0].focus = lens;
  EXPECT_EQ(build_frame_scene(p, ms(1000), 640, 360).framed_camera.focus.z, 0);
}

TEST(InputOverlay, OtherRecordingsDrawTheirOwnPointerOverThemselves) {
  // A full-frame recording without a log is framed; a second recording on the lane above, in
  // the top-right quarter (or a sliver of 2% of the frame), has its pointer a quarter across and
  // half down. Its pointer picture is drawn right after it, as large as the recording's whole
  // width shows (a half), never below a twentieth: 30 px x 1.5 x frame unit x that share high.
  const auto dir = qm_test::media::work_dir();
  const auto log = (dir / "other-input.json").string();
  std::ofstream(log) << R"({"moves":[[0,0.25,0.5]]})";
  struct Row {
    const char* name;
    std::uint32_t w, h;
    float size;  // the recording's width and height on the frame
    float pointer_h, at_x, at_y;
  };
  const Row rows[] = {
      {"a quarter of the frame", 640, 360, 0.5f, 30 * 1.5f * 0.5f / 3, 400, 90},
      {"a sliver", 1920, 1080, 0.02f, 30 * 1.5f * 0.05f, 1920 * (1 - 0.02f * 0.75f), 1080 * 0.01f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Project p = qm_core::model::project::new_project("t");
    auto& framed = add_media(p, "/x/framed.mp4", 1920, 1080, ms(10000));
    add_video(p, framed, clip::TrackKind::Screen, 0, ms(0), ms(5000));
    auto& other = add_media(p, (dir / "other.mp4").string(), 1920, 1080, ms(10000));
    other.input = log;
    auto& c = add_video(p, other, clip::TrackKind::Screen, 1, ms(0), ms(5000));
    c.transform = {1 - r.size, 0, r.size, r.size};
    p.timeline.stack = {LaneKey{clip::TrackKind::Screen, 0}, {clip::TrackKind::Screen, 1}};
    const auto f = build_frame_scene(p, ms(1000), r.w, r.h);
    ASSERT_EQ(f.scene.sprites.size(), 1u);
    const auto& l = *f.scene.sprites[0].layer;
    const auto* image = std::get_if<layers::ImageSource>(&l.source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->path, "qm:cursor/mac_cursor");
    EXPECT_NEAR(l.size[1], r.pointer_h, 1e-3);
    EXPECT_NEAR(l.position[0], r.at_x - 0.04f * r.pointer_h * 152 / 256, 1e-2);
    EXPECT_NEAR(l.position[1], r.at_y, 1e-2);
    // In the draw order: the framed picture's place, the other picture, then its pointer,
    // which belongs to that recording's lane.
    const auto& order = f.scene.order;
    const auto video = std::ranges::find(order, std::uint8_t(draw_list::SceneKind::Video));
    const auto sprite = std::ranges::find(order, std::uint8_t(draw_list::SceneKind::Sprite));
    ASSERT_NE(sprite, order.end());
    EXPECT_LT(video, sprite);
    EXPECT_EQ(f.lane_owners[std::size_t(sprite - order.begin())],
              (LaneKey{clip::TrackKind::Screen, 1}));
  }
}

TEST(InputOverlay, FrameClipsFindAFollowersPointer) {
  const auto dir = qm_test::media::work_dir();
  struct Row {
    const char* name;
    float pointer_x;
    bool above_a_picture;
    bool found;
  };
  const Row rows[] = {
      {"just past the edge still counts", 1.005f, false, true},
      {"further out does not", 1.02f, false, false},
      {"above a framed picture the recording is left out", 0.5f, true, false},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto log = (dir / ("log" + std::to_string(n++) + ".json")).string();
    std::ofstream(log) << R"({"moves":[[0,)" << r.pointer_x << R"(,0.5]]})";
    Project p = qm_core::model::project::new_project("t");
    auto& under = add_media(p, "/x/under.mp4", 1920, 1080, ms(10000));
    if (r.above_a_picture) under.kind = media::MediaKind::image;
    add_video(p, under, r.above_a_picture ? clip::TrackKind::Images : clip::TrackKind::Screen, 0,
              ms(0), ms(5000));
    auto& recorded = add_media(p, "/x/rec.mp4", 1920, 1080, ms(10000));
    recorded.input = log;
    const auto follower = add_video(p, recorded, clip::TrackKind::Screen, 1, ms(0), ms(5000)).id;
    p.timeline.clips.back().transform.width = 0.5f;
    p.timeline.stack = {LaneKey{p.timeline.clips[0].track, 0}, {clip::TrackKind::Screen, 1}};
    const auto stack = p.timeline.lane_stack();
    const auto lane_pos = [&](const clip::Clip& x) -> std::size_t {
      return std::size_t(std::ranges::find(stack, LaneKey{x.track, x.lane_index}) - stack.begin());
    };
    const FrameFacts facts = frame_facts(p);
    const auto f = frame_clips(FrameProject(p, facts), ms(100), {}, lane_pos);
    ASSERT_TRUE(f.framed);
    EXPECT_EQ(*f.framed, p.timeline.clips[0].id);
    EXPECT_EQ(f.pointer_found, r.found ? 1u : 0u);
    if (r.found) {
      EXPECT_EQ(f.pointer_clip, follower);
      EXPECT_FLOAT_EQ(f.pointer[0], r.pointer_x);
    }
  }
}

}  // namespace
}  // namespace qm_engine::scene
