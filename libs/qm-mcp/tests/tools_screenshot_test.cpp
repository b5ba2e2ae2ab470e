// The screenshot tools: the marks file's document and its canvas layout, the editor's commands
// and their messages, the shared undo history, the open-screenshot registry over files on disk,
// and the eleven tools through the dispatcher. Picture sizes are checked against ffprobe on
// pictures that ffmpeg made.
#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/forwarding_host.hpp"
#include "support/temp_env.hpp"
#include "qm/mcp/tools/screenshot/registry.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools_support.hpp"

namespace tools_screenshot_test {

namespace fs = std::filesystem;
namespace shot = qm_mcp::screenshot;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Checks the screenshot editor from plain functions up to tool calls. apply_call turns a command
// and a document into a list of changes, and a ShotSession applies batches of commands and keeps
// the undo and redo steps. The fixture tests make real pictures with ffmpeg in a temporary home,
// call the tools by name, and look at the marks file beside the picture and at the host's list of
// changed pictures. The text here is the default document, expected for an untouched picture or an
// unreadable marks file.
constexpr const char* kDefaultDocText =
    R"({"version":1,"marks":[],"crop":null,"backdrop":{"preset":"none","padding":8.0,)"
    R"("corners":10.0,"size":"auto"},"export":{"format":"png","quality":90.0,"lossless":true,)"
    R"("optimize":true,"scale":1}})";

// Reads in binary so that the bytes compare exactly. A file that can't be opened gives an empty
// string, which doc_from_json_or_default takes as the default document, so tests that care whether
// the file is there ask fs::exists.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the text is written out before the caller's next step reads the file or moves its time stamp.
void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Parses a command through the same record reader for each test. A bad command in a test is
// reported with its JSON and replaced by a default ShotCall, because a gtest ASSERT can't be used
// in a function that returns a value; the test then runs on with that default.
shot::ShotCall call_of(const json& j) {
  auto c = qm_core::rec::from_tree<shot::ShotCall>(j);
  EXPECT_TRUE(c.has_value()) << j.dump() << ": " << (c ? "" : c.error().message);
  return c ? *c : shot::ShotCall{};
}

// Wraps a name and its arguments in the {"command": …, "args": …} form that ShotCall is read from,
// so that tests need to spell out just the arguments.
shot::ShotCall cmd(const char* name, json args) {
  return call_of(json{{"command", name}, {"args", std::move(args)}});
}

// ---- The marks file's document ----

TEST(ShotDocFile, DefaultDocumentIsWrittenCompactWithWholeFloats) {
  // Compared as text and not as parsed JSON, because key order, missing white space and number
  // forms matter here: padding is written 8.0, while version and scale are whole numbers without a
  // fraction.
  EXPECT_EQ(shot::doc_to_text(shot::ShotDoc{}), kDefaultDocText);
}

TEST(ShotDocFile, TextsThatAreNotADocumentReadAsTheDefault) {
  // Reading never reports an error; it falls back to the default document. A mark without a width
  // or with the kind "circle" leaves no mark behind, and the repeated crop must not yield its
  // second value, a 1×1 rectangle, which would make the result differ from the default.
  const std::vector<std::string> texts = {
      "",
      "not json",
      "{}",
      "[]",
      R"({"version":"one"})",
      R"({"marks":[{"id":"a","kind":"arrow","color":"#FFFFFF","x1":0,"y1":0,"x2":1,"y2":1}]})",
      R"({"marks":[{"id":"a","kind":"circle","color":"#FFFFFF","width":4,"x1":0,"y1":0,"x2":1,"y2":1}]})",
      R"({"crop":null,"crop":{"x":0,"y":0,"w":1,"h":1}})",
      R"({"export":{"format":"png"}})",
  };
  for (const std::string& t : texts)
    EXPECT_EQ(shot::doc_from_json_or_default(t), shot::ShotDoc{}) << t;
}

TEST(ShotDocFile, AFullDocumentSurvivesWritingAndReading) {
  shot::ShotDoc doc;
  // The two marks set different optional fields, points on the pen and zoom and tint on the
  // magnifier, so both the written and the left-out form of those fields pass through the round
  // trip.
  shot::Mark pen;
  pen.id = "p1";
  pen.kind = shot::MarkKind::pen;
  pen.color = "#112233";
  pen.width = 3.5;
  pen.x2 = 10;
  pen.points = std::vector<shot::Point>{{0, 0}, {10, 0.25}};
  shot::Mark mag;
  mag.id = "m1";
  mag.kind = shot::MarkKind::magnify;
  mag.color = "#FFFFFF";
  mag.width = 4;
  mag.zoom = 2.5;
  mag.tint = "#00FF00";
  mag.tint_amount = 0.3;
  doc.marks = {pen, mag};
  doc.crop = shot::ShotRect{1, 2, 300, 200};
  doc.backdrop.preset = shot::BackdropPreset::gradient;
  doc.backdrop.padding_sides = std::array<double, 4>{1, 2, 3, 4};
  doc.backdrop.size = shot::PlateSize::link;
  doc.backdrop.gradient = shot::Gradient{"#000000", "#FFFFFF", 45};
  doc.backdrop.device = shot::DeviceSpec{shot::DeviceKind::browser, shot::DeviceFinish::gold,
                                         shot::DeviceFit::fit, 20.0};
  doc.export_settings.format = shot::ShotFormat::webp;
  doc.export_settings.scale = 2;
  const std::string text = shot::doc_to_text(doc);
  // Compares whole documents, so a field lost on the way shows up. A text the reader refused would
  // come back as the default document, which differs from this one, and so fails as well.
  EXPECT_EQ(shot::doc_from_json_or_default(text), doc) << text;
  // Unset optional fields are left out; the written keys keep their order.
  EXPECT_NE(text.find(R"({"id":"p1","kind":"pen","color":"#112233","width":3.5,"x1":0.0,)"
                      R"("y1":0.0,"x2":10.0,"y2":0.0,"points":[[0.0,0.0],[10.0,0.25]]})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("padding_sides":[1.0,2.0,3.0,4.0])"), std::string::npos) << text;
  // The link plate size is stored under its ratio, not under the name of its enumerator.
  EXPECT_NE(text.find(R"("size":"1.91:1")"), std::string::npos) << text;
}

// ---- Canvas layout ----

struct LayoutCase {
  const char* name;
  json backdrop;  // merged into the default backdrop
  std::optional<shot::ShotRect> crop;
  // The picture's own size in pixels, before the crop. When a crop is given, its width and height
  // take the place of these as the base of the layout.
  double width, height;
  double canvas_w, canvas_h, zoom;
  // The picture's top left corner on the canvas. It is negative when the picture starts outside
  // the canvas, as it does with a plate scale of 200.
  double picture_x, picture_y;
};

TEST(ShotLayoutTable, CanvasAndPicturePlacement) {
  // The scale rows divide the base size by the scale and centre the picture in the result. At 200
  // a 1000×500 picture gets a 500×250 canvas and starts at (500 - 1000) / 2 = -250 and (250 - 500)
  // / 2 = -125. At 40, the lowest scale that takes effect, the canvas is 1000 / 0.4 = 2500 by 500
  // / 0.4 = 1250, with the picture at 750 and 375. In the 16:9 row the picture sits at (608 - 500)
  // / 2 = 54 from the top.
  const std::vector<LayoutCase> cases = {
      {"no plate, no device", json::object(), std::nullopt, 1000, 500, 1000, 500, 1, 0, 0},
      {"no plate: padding, scale, size and offset do nothing",
       {{"padding", 30}, {"scale", 50}, {"size", "1:1"}, {"offset", {{"x", 50}, {"y", 50}}}},
       std::nullopt,
       1000,
       500,
       1000,
       500,
       1,
       0,
       0},
      // 8 % of the short side 500 is 40 on each side.
      {"plate with padding",
       {{"preset", "graphite"}},
       std::nullopt,
       1000,
       500,
       1080,
       580,
       1,
       40,
       40},
      // 1080 × 580 grown to 16:9 keeps its height: 1031.1 → wider, 580 × 16/9 = 1031.1 < 1080,
      // so the height grows instead: 1080 / (16/9) = 607.5 → 608.
      {"plate grown to 16:9",
       {{"preset", "ocean"}, {"size", "16:9"}},
       std::nullopt,
       1000,
       500,
       1080,
       608,
       1,
       40,
       54},
      {"plate scale 200 halves the canvas and zooms twice",
       {{"preset", "berry"}, {"scale", 200}, {"padding", 0}},
       std::nullopt,
       1000,
       500,
       500,
       250,
       2,
       -250,
       -125},
      {"a scale of 300 acts as 200",
       {{"preset", "berry"}, {"scale", 300}, {"padding", 0}},
       std::nullopt,
       1000,
       500,
       500,
       250,
       2,
       -250,
       -125},
      {"a scale of 10 acts as 40",
       {{"preset", "berry"}, {"scale", 10}, {"padding", 0}},
       std::nullopt,
       1000,
       500,
       2500,
       1250,
       1,
       750,
       375},
      {"the crop is the base size", json::object(), shot::ShotRect{10, 10, 400, 300}, 1000, 500,
       400, 300, 1, 0, 0},
      // Phone 9:19.5 under fill on a wide picture: the screen takes the height, 0.4615 × 500
      // = 230.8 → 231 wide; the picture is centred along the cut side: round(0.5 × (231-1000))
      // = -384 (half up of -384.5). Bezels 0.034 × 231 = 7.854 each side and top.
      {"phone, fill, focus 50",
       {{"device", {{"kind", "phone"}, {"finish", "dark"}}}},
       std::nullopt,
       1000,
       500,
       247,
       516,
       1,
       8 - 384,
       8},
      {"phone, fill, focus 150 acts as 100",
       {{"device", {{"kind", "phone"}, {"finish", "dark"}, {"focus", 150}}}},
       std::nullopt,
       1000,
       500,
       247,
       516,
       1,
       8 - 769,
       8},
      // Under fit the screen holds the whole picture: 1000 wide, 1000 / 0.4615 = 2166.7 → 2167
      // high, the picture centred: round(0.5 × 1667) = 834. Bezels 34 px.
      {"phone, fit",
       {{"device", {{"kind", "phone"}, {"finish", "dark"}, {"fit", "fit"}}}},
       std::nullopt,
       1000,
       500,
       1068,
       2235,
       1,
       34,
       34 + 834},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row names just the backdrop fields it changes. Merging them into the tree of a default
    // Backdrop gives the record reader a full object, and merge_patch goes into nested objects. A
    // null in a row would delete the key instead of setting it.
    json backdrop = qm_core::rec::to_tree(shot::Backdrop{});
    backdrop.merge_patch(c.backdrop);
    auto b = qm_core::rec::from_tree<shot::Backdrop>(backdrop);
    ASSERT_TRUE(b.has_value()) << b.error().message;
    shot::ShotDoc doc;
    doc.backdrop = *b;
    doc.crop = c.crop;
    const shot::ShotLayout l = shot::layout(doc, c.width, c.height);
    // Exact comparison of doubles works here because the expected sizes and positions are whole
    // pixels and the zoom is 1 or 2.
    EXPECT_EQ(l.canvas_w, c.canvas_w);
    EXPECT_EQ(l.canvas_h, c.canvas_h);
    EXPECT_EQ(l.zoom, c.zoom);
    EXPECT_EQ(l.picture.x, c.picture_x);
    EXPECT_EQ(l.picture.y, c.picture_y);
  }
}

// ---- Commands ----

struct CommandCase {
  const char* name;
  shot::ShotDoc doc;
  // Left empty when the size isn't known; the commands that look at the picture's size must then
  // manage without it.
  std::optional<shot::PictureSize> picture;
  json call;
  std::string error;  // empty: the command succeeds
};

// Makes a mark with fixed values: from the default corner 0,0 to 10,10, width 4 and an upper-case
// colour. Tests depend on these numbers, for instance when they set x2 to 10 again and expect no
// change. The number n stays unset unless given, also for a step mark.
shot::Mark mark(const char* id, shot::MarkKind kind, std::optional<std::uint32_t> n = {}) {
  shot::Mark m;
  m.id = id;
  m.kind = kind;
  m.color = "#E7226C";
  m.width = 4;
  m.x2 = 10;
  m.y2 = 10;
  m.n = n;
  return m;
}

// Keeps the marks in the given order, which is also their index order in the document; the crop,
// backdrop and export settings stay at their defaults.
shot::ShotDoc doc_with(std::vector<shot::Mark> marks) {
  shot::ShotDoc d;
  d.marks = std::move(marks);
  return d;
}

TEST(ShotCommandsTable, RefusalsNameWhatToFix) {
  const std::string id64(64, 'a');
  // Rows stand on both sides of a limit where rounding or counting matters. The multi-byte id is
  // 32 + 11 letters of one byte and 11 accented letters of two, 65 bytes in 54 characters, and is
  // refused because ids are counted in bytes. A crop reaching 1920.4 in a 1920 wide picture passes
  // and one reaching 1920.6 doesn't, so the overhang is judged to the nearest whole pixel.
  const std::vector<CommandCase> cases = {
      {"colour without #",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args",
         {{"kind", "rect"}, {"x1", 0}, {"y1", 0}, {"x2", 1}, {"y2", 1}, {"color", "E7226C"}}}},
       R"(color must be a colour like "#E7226C" (got "E7226C"))"},
      {"colour with a G",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args",
         {{"kind", "rect"}, {"x1", 0}, {"y1", 0}, {"x2", 1}, {"y2", 1}, {"color", "#E7226G"}}}},
       R"(color must be a colour like "#E7226C" (got "#E7226G"))"},
      {"colour quotes escaped",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args",
         {{"kind", "rect"}, {"x1", 0}, {"y1", 0}, {"x2", 1}, {"y2", 1}, {"color", "a\"b"}}}},
       R"(color must be a colour like "#E7226C" (got "a\"b"))"},
      {"64-byte id passes",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 0}, {"id", id64}}}},
       ""},
      {"65-byte id",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 0}, {"id", id64 + "a"}}}},
       "a mark id must be 1–64 characters"},
      {"empty id",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 0}, {"id", ""}}}},
       "a mark id must be 1–64 characters"},
      {"multi-byte id counts bytes",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args",
         {{"kind", "text"},
          {"x1", 0},
          {"y1", 0},
          {"id", std::string(32, 'a') + std::string(11, 'a') + "ééééééééééé"}}}},
       "a mark id must be 1–64 characters"},
      {"taken id",
       doc_with({mark("a", shot::MarkKind::rect)}),
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 0}, {"id", "a"}}}},
       "a mark with id a is already there: pick another id or use screenshot_mark_modify"},
      {"arrow without its head",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "arrow"}, {"x1", 0}, {"y1", 0}, {"x2", 5}}}},
       "a Arrow mark needs x2 and y2 (its other corner)"},
      {"width out of range",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 0}, {"width", 201}}}},
       "width must be 1–200 (got 201)"},
      {"corner out of range",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 100001}}}},
       "y1 must be -100000–100000 (got 100001)"},
      {"text too long",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "text"}, {"x1", 0}, {"y1", 0}, {"text", std::string(501, 'x')}}}},
       "text must be 0–500 (got 501)"},
      {"500 accented letters pass",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args",
         {{"kind", "text"},
          {"x1", 0},
          {"y1", 0},
          {"text",
           [] {
             // Each accented letter takes two bytes in UTF-8, so the string has 1000 bytes but 500
             // characters. It passes the limit of 500 because text length is counted in
             // characters, unlike the length of an id.
             std::string s;
             for (int i = 0; i < 500; ++i) s += "é";
             return s;
           }()}}}},
       ""},
      {"step number 100",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "step"}, {"x1", 0}, {"y1", 0}, {"n", 100}}}},
       "n must be 1–99 (got 100)"},
      {"zoom 1",
       {},
       {},
       {{"command", "screenshot_mark_add"},
        {"args", {{"kind", "magnify"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}, {"zoom", 1}}}},
       "zoom must be 1.5–4 (got 1)"},
      {"modify an unknown mark",
       {},
       {},
       {{"command", "screenshot_mark_modify"}, {"args", {{"id", "zz"}}}},
       "mark zz not found"},
      {"remove an unknown mark",
       doc_with({mark("a", shot::MarkKind::rect)}),
       {},
       {{"command", "screenshot_mark_remove"}, {"args", {{"ids", {"a", "zz"}}}}},
       "mark zz not found"},
      {"preset image without an image",
       {},
       {},
       {{"command", "screenshot_set_backdrop"}, {"args", {{"preset", "image"}}}},
       "preset image needs `image` (a bundled background id)"},
      {"preset file without a file",
       {},
       {},
       {{"command", "screenshot_set_backdrop"}, {"args", {{"preset", "file"}}}},
       "preset file needs `file` (a picture's path)"},
      {"gradient colour",
       {},
       {},
       {{"command", "screenshot_set_backdrop"},
        {"args", {{"gradient", {{"from", "#000000"}, {"to", "red"}, {"angle", 0}}}}}},
       R"(gradient.to must be a colour like "#E7226C" (got "red"))"},
      {"offset",
       {},
       {},
       {{"command", "screenshot_set_backdrop"}, {"args", {{"offset", {{"x", 0}, {"y", -101}}}}}},
       "offset.y must be -100–100 (got -101)"},
      {"padding side",
       {},
       {},
       {{"command", "screenshot_set_backdrop"}, {"args", {{"padding_sides", {0, 0, 31, 0}}}}},
       "padding_sides must be 0–30 (got 31)"},
      {"device focus",
       {},
       {},
       {{"command", "screenshot_set_device"},
        {"args", {{"device", {{"kind", "phone"}, {"finish", "dark"}, {"focus", 101}}}}}},
       "device.focus must be 0–100 (got 101)"},
      {"crop 1820.4 + 100 fits 1920",
       {},
       shot::PictureSize{1920, 1080},
       {{"command", "screenshot_set_crop"},
        {"args", {{"crop", {{"x", 1820.4}, {"y", 0}, {"w", 100}, {"h", 100}}}}}},
       ""},
      {"crop 1820.6 + 100 doesn't",
       {},
       shot::PictureSize{1920, 1080},
       {{"command", "screenshot_set_crop"},
        {"args", {{"crop", {{"x", 1820.6}, {"y", 0}, {"w", 100}, {"h", 100}}}}}},
       "the crop must fit in the 1920×1080 picture (x + w ≤ 1920, y + h ≤ 1080)"},
      {"crop width 0",
       {},
       {},
       {{"command", "screenshot_set_crop"},
        {"args", {{"crop", {{"x", 0}, {"y", 0}, {"w", 0}, {"h", 100}}}}}},
       "crop.w must be 1–100000 (got 0)"},
      {"export quality",
       {},
       {},
       {{"command", "screenshot_set_export"}, {"args", {{"quality", 5}}}},
       "quality must be 10–100 (got 5)"},
      {"export scale 3",
       {},
       {},
       {{"command", "screenshot_set_export"}, {"args", {{"scale", 3}}}},
       "scale must be 1–2 (got 3)"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's document is const: apply_call works out the changes and hands them back, and it is
    // the session in the history tests that puts them into a document.
    auto changes = shot::apply_call(call_of(c.call), c.doc, c.picture);
    if (c.error.empty()) {
      EXPECT_TRUE(changes.has_value()) << (changes ? "" : changes.error().message());
    } else {
      // An ASSERT leaves the whole test, so the first row that wrongly succeeds ends the table. It
      // has to stand before the next line, since there is no error to read when the call
      // succeeded.
      ASSERT_FALSE(changes.has_value());
      EXPECT_EQ(changes.error().message(), c.error);
    }
  }
}

// Gives the mark written by the first change of a call. It fits calls that add one mark: an empty
// list or another kind of change throws, and the change must have a mark after it. The reference
// is taken out of changes, so keep that list alive while using it.
const shot::Mark& added_mark(const shot::ShotChanges& changes) {
  return *std::get<shot::MarkChange>(changes.at(0)).after;
}

TEST(ShotCommands, AddedMarksTakeTheirDefaults) {
  struct Case {
    const char* name;
    shot::ShotDoc doc;
    std::optional<shot::PictureSize> picture;
    json args;
    std::string color;
    double width;
    std::optional<std::uint32_t> n;
  };
  // The step rows show the width following the picture: 14 on 1920×1080 and 6 on 400×300, with 6
  // also when the size isn't known. The last row shows numbering from the highest number in use:
  // after 1, 4 and an unnumbered step the next is 4 + 1 = 5, where counting the three steps would
  // give 4.
  const std::vector<Case> cases = {
      {"arrow",
       {},
       {},
       {{"kind", "arrow"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}},
       "#E7226C",
       5,
       {}},
      {"highlight",
       {},
       {},
       {{"kind", "highlight"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}},
       "#FFE14D",
       4,
       {}},
      {"redact",
       {},
       {},
       {{"kind", "redact"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}},
       "#111111",
       4,
       {}},
      {"spotlight",
       {},
       {},
       {{"kind", "spotlight"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}},
       "#FFFFFF",
       2,
       {}},
      {"lower-case colour stored upper",
       {},
       {},
       {{"kind", "rect"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}, {"color", "#e7226c"}},
       "#E7226C",
       4,
       {}},
      {"first step on 1920×1080",
       {},
       shot::PictureSize{1920, 1080},
       {{"kind", "step"}, {"x1", 0}, {"y1", 0}},
       "#E7226C",
       14,
       1},
      {"step on 400×300",
       {},
       shot::PictureSize{400, 300},
       {{"kind", "step"}, {"x1", 0}, {"y1", 0}},
       "#E7226C",
       6,
       1},
      {"step without a picture size",
       {},
       {},
       {{"kind", "step"}, {"x1", 0}, {"y1", 0}},
       "#E7226C",
       6,
       1},
      {"step after 1, 4 and one without a number",
       doc_with({mark("a", shot::MarkKind::step, 1), mark("b", shot::MarkKind::step, 4),
                 mark("c", shot::MarkKind::step)}),
       {},
       {{"kind", "step"}, {"x1", 0}, {"y1", 0}},
       "#E7226C",
       6,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto changes = shot::apply_call(cmd("screenshot_mark_add", c.args), c.doc, c.picture);
    ASSERT_TRUE(changes.has_value()) << changes.error().message();
    const shot::Mark& m = added_mark(*changes);
    EXPECT_EQ(m.color, c.color);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.n, c.n);
    // None of the rows passes an id, so the command makes one of eight characters.
    EXPECT_EQ(m.id.size(), 8u);
    // A new mark goes behind the existing ones: index 0 in an empty document and 3 in the row that
    // starts with three steps.
    EXPECT_EQ(std::get<shot::MarkChange>(changes->at(0)).index, c.doc.marks.size());
  }
}

TEST(ShotCommands, KindsKeepOnlyTheirOwnFields) {
  // A text mark ends where it starts and gets empty words; a pen gets its two corners as points.
  auto text = shot::apply_call(
      cmd("screenshot_mark_add", {{"kind", "text"}, {"x1", 40}, {"y1", 30}}), {}, {});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(added_mark(*text).x2, 40);
  EXPECT_EQ(added_mark(*text).y2, 30);
  // The words are set to an empty string, which is not the same as unset: the written document
  // would leave out an unset field.
  EXPECT_EQ(added_mark(*text).text, std::optional<std::string>(""));
  auto pen = shot::apply_call(
      cmd("screenshot_mark_add", {{"kind", "pen"}, {"x1", 1}, {"y1", 2}, {"x2", 3}, {"y2", 4}}), {},
      {});
  ASSERT_TRUE(pen.has_value());
  EXPECT_EQ(added_mark(*pen).points, (std::vector<shot::Point>{{1, 2}, {3, 4}}));
  // Tint and style belong to magnify and redact marks.
  const json extras = {{"x1", 0},        {"y1", 0},           {"x2", 5},
                       {"y2", 5},        {"tint", "#00ff00"}, {"tint_amount", 0.5},
                       {"style", "blur"}};
  // Both kinds get the same extra arguments, so the difference in the results comes from the kind
  // alone. The arrow drops tint, amount and style without an error; the magnifier keeps the tint
  // pair and drops the style.
  json arrow_args = extras;
  arrow_args["kind"] = "arrow";
  auto arrow = shot::apply_call(cmd("screenshot_mark_add", arrow_args), {}, {});
  ASSERT_TRUE(arrow.has_value());
  // Tests whether the optional fields are set, not their values, so a tint amount of 0 would count
  // as present and fail here.
  EXPECT_FALSE(added_mark(*arrow).tint || added_mark(*arrow).tint_amount ||
               added_mark(*arrow).style);
  json loupe_args = extras;
  loupe_args["kind"] = "magnify";
  auto loupe = shot::apply_call(cmd("screenshot_mark_add", loupe_args), {}, {});
  ASSERT_TRUE(loupe.has_value());
  // The tint was given in lower case; it is stored in upper case, like a mark's main colour.
  EXPECT_EQ(added_mark(*loupe).tint, std::optional<std::string>("#00FF00"));
  EXPECT_EQ(added_mark(*loupe).tint_amount, 0.5);
  EXPECT_FALSE(added_mark(*loupe).style);
}

TEST(ShotCommands, EditsThatChangeNothingEmitNothing) {
  shot::ShotDoc doc = doc_with({mark("a", shot::MarkKind::arrow)});
  doc.crop = shot::ShotRect{0, 0, 10, 10};
  // Each call asks for what the document already has. The colour matches after it is turned to
  // upper case, and tint and style fall away on an arrow before the comparison. The crop repeats
  // the one set above, and the backdrop and export values are the defaults.
  const std::vector<json> calls = {
      {{"command", "screenshot_mark_modify"},
       {"args", {{"id", "a"}, {"x2", 10}, {"color", "#e7226c"}}}},
      {{"command", "screenshot_mark_modify"},
       {"args", {{"id", "a"}, {"tint", "#000000"}, {"style", "solid"}}}},
      {{"command", "screenshot_mark_remove"}, {"args", {{"ids", json::array()}}}},
      {{"command", "screenshot_set_backdrop"}, {"args", {{"padding", 8}, {"corners", 10}}}},
      {{"command", "screenshot_set_device"}, {"args", json::object()}},
      {{"command", "screenshot_set_crop"},
       {"args", {{"crop", {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}}}}}},
      {{"command", "screenshot_set_export"}, {"args", {{"format", "png"}, {"scale", 1}}}},
  };
  for (const json& c : calls) {
    auto changes = shot::apply_call(call_of(c), doc, {});
    ASSERT_TRUE(changes.has_value()) << c.dump();
    // The call succeeds with an empty list of changes. The session relies on this to tell that
    // there is nothing to record as an undo step.
    EXPECT_TRUE(changes->empty()) << c.dump();
  }
}

TEST(ShotCommands, PaddingDropsThePerSidePaddingAndImageNeedsOneStored) {
  shot::ShotDoc doc;
  doc.backdrop.padding_sides = std::array<double, 4>{1, 2, 3, 4};
  // The call below names the image preset without an image. It is accepted because an image is
  // already stored; with none stored the same preset is refused, as the table of refusals shows.
  doc.backdrop.image = "aurora";
  auto changes = shot::apply_call(
      cmd("screenshot_set_backdrop", {{"padding", 12}, {"preset", "image"}}), doc, {});
  ASSERT_TRUE(changes.has_value()) << changes.error().message();
  // The change carries the whole backdrop as it is after the call, so the padding, the cleared
  // sides and the preset can be checked on one value.
  const auto& after = std::get<shot::BackdropChange>(changes->at(0)).after;
  EXPECT_EQ(after.padding, 12);
  EXPECT_FALSE(after.padding_sides);
  EXPECT_EQ(after.preset, shot::BackdropPreset::image);
}

// ---- History ----

TEST(ShotHistory, BatchesAreAllOrNothing) {
  shot::ShotSession s;
  // An empty batch is a success that touches nothing, and it must not leave an empty step that a
  // later undo would appear to ignore.
  EXPECT_EQ(*s.apply({}, "Nothing", std::nullopt), shot::ShotTouched{});
  EXPECT_TRUE(s.undo_steps.empty());

  // Added then modified in one batch counts as added only.
  const std::vector<shot::ShotCall> add_then_modify = {
      cmd("screenshot_mark_add",
          {{"kind", "rect"}, {"id", "a"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}}),
      cmd("screenshot_mark_modify", {{"id", "a"}, {"x2", 9}}),
      cmd("screenshot_set_crop", {{"crop", {{"x", 0}, {"y", 0}, {"w", 4}, {"h", 4}}}}),
  };
  auto touched = s.apply(add_then_modify, "Edit", std::nullopt);
  ASSERT_TRUE(touched.has_value()) << touched.error().message();
  // The fields are added, changed and removed ids, then whether settings changed. The mark was
  // modified after it was added, yet it is listed as added and not as changed as well; the crop is
  // what makes the last field true.
  EXPECT_EQ(*touched, (shot::ShotTouched{{"a"}, {}, {}, true}));
  // The second call found the mark that the first one had just added: later calls in a batch work
  // on the result of the earlier ones.
  EXPECT_EQ(s.doc.marks.at(0).x2, 9);

  const shot::ShotDoc before = s.doc;
  // The first call would succeed alone. The second fails, so the mark that the first one added
  // must not stay in the document.
  const std::vector<shot::ShotCall> second_fails = {
      cmd("screenshot_mark_add", {{"kind", "text"}, {"x1", 0}, {"y1", 0}}),
      cmd("screenshot_mark_modify", {{"id", "nope"}}),
  };
  auto failed = s.apply(second_fails, "Edit", std::nullopt);
  ASSERT_FALSE(failed.has_value());
  // The message counts calls from 1 and names the command, so the caller can tell which entry of
  // the batch to change.
  EXPECT_EQ(failed.error().message(), "call 2 (screenshot_mark_modify): mark nope not found");
  // Neither the document nor the history shows a trace of the failed batch: the one step left is
  // the earlier edit.
  EXPECT_EQ(s.doc, before);
  EXPECT_EQ(s.undo_steps.size(), 1u);
}

TEST(ShotHistory, UndoRestoresRemovalsInPlaceAndNoChangeKeepsRedo) {
  shot::ShotSession s;
  // The kept mark stands between the two that are removed, so an undo that put the marks back at
  // the end, and not at their old positions, would give another order.
  s.doc = doc_with({mark("a", shot::MarkKind::rect), mark("m", shot::MarkKind::rect),
                    mark("b", shot::MarkKind::rect)});
  const shot::ShotDoc original = s.doc;
  const std::vector<shot::ShotCall> remove = {
      cmd("screenshot_mark_remove", {{"ids", {"a", "a", "b"}}})};
  auto touched = s.apply(remove, "Remove marks", std::nullopt);
  ASSERT_TRUE(touched.has_value());
  // The repeated "a" counts once. The ids come from the back of the list, b at position 2 before a
  // at position 0; removing in that order leaves the earlier positions valid.
  EXPECT_EQ(touched->removed, (std::vector<std::string>{"b", "a"}));
  ASSERT_EQ(s.doc.marks.size(), 1u);
  EXPECT_EQ(s.undo(), std::optional<std::string>("Remove marks"));
  EXPECT_EQ(s.doc, original);
  // An edit that changes nothing records nothing and keeps what can be redone.
  const std::vector<shot::ShotCall> same = {cmd("screenshot_set_export", {{"quality", 90}})};
  // 90 is the default quality, so the edit changes nothing. If it counted as an edit, the redo
  // checked on the next lines would be lost.
  EXPECT_EQ(*s.apply(same, "Change export", std::nullopt), shot::ShotTouched{});
  EXPECT_EQ(s.redo_steps.size(), 1u);
  EXPECT_EQ(s.redo(), std::optional<std::string>("Remove marks"));
  EXPECT_EQ(s.doc.marks.size(), 1u);
  EXPECT_EQ(s.redo(), std::nullopt);
}

TEST(ShotHistory, OneMergeKeyMakesOneStepUntilAnUndo) {
  shot::ShotSession s;
  s.doc = doc_with({mark("a", shot::MarkKind::rect)});
  const shot::ShotDoc original = s.doc;
  // Three edits with one merge key, as a drag would send them while the pointer moves.
  for (double x : {20.0, 30.0, 40.0}) {
    const std::vector<shot::ShotCall> drag = {
        cmd("screenshot_mark_modify", {{"id", "a"}, {"x2", x}})};
    ASSERT_TRUE(s.apply(drag, "Move mark", std::string("drag-a")).has_value());
  }
  // The three edits share one step holding a single change, which runs from the mark before the
  // drag to the mark after it. That is why one undo goes back from x2 = 40 to the original 10 and
  // not to 30.
  ASSERT_EQ(s.undo_steps.size(), 1u);
  EXPECT_EQ(s.undo_steps.back().changes.size(), 1u);
  EXPECT_EQ(s.undo(), std::optional<std::string>("Move mark"));
  EXPECT_EQ(s.doc, original);
  const std::vector<shot::ShotCall> again = {
      cmd("screenshot_mark_modify", {{"id", "a"}, {"x2", 50.0}})};
  ASSERT_TRUE(s.apply(again, "Move mark", std::string("drag-a")).has_value());
  // It sets x2 to 50 again under another label and without a key. Since nothing changes it adds no
  // step, and it also must not end the run of "drag-a" edits: the edit to 60 below still joins the
  // step made for 50.
  ASSERT_TRUE(s.apply(again, "Other", std::nullopt).has_value());  // no change: no step
  const std::vector<shot::ShotCall> more = {
      cmd("screenshot_mark_modify", {{"id", "a"}, {"x2", 60.0}})};
  ASSERT_TRUE(s.apply(more, "Move mark", std::string("drag-a")).has_value());
  EXPECT_EQ(s.undo_steps.size(), 1u);

  // Undoing a later step clears the key of the step it uncovers, so the same key starts anew.
  const std::vector<shot::ShotCall> other = {
      cmd("screenshot_mark_modify", {{"id", "a"}, {"x2", 70.0}})};
  // Another key starts a second step although the mark and the label are the same. The undo that
  // follows takes it off again and uncovers the "drag-a" step.
  ASSERT_TRUE(s.apply(other, "Move mark", std::string("drag-b")).has_value());
  ASSERT_TRUE(s.undo());
  const std::vector<shot::ShotCall> last = {
      cmd("screenshot_mark_modify", {{"id", "a"}, {"x2", 80.0}})};
  ASSERT_TRUE(s.apply(last, "Move mark", std::string("drag-a")).has_value());
  // The step uncovered by the undo and the new one for 80. If the old key still counted, the edit
  // to 80 would have joined the uncovered step and left just one.
  EXPECT_EQ(s.undo_steps.size(), 2u);
}

TEST(ShotHistory, KeepsTheNewestFiveHundredSteps) {
  shot::ShotSession s;
  // Each pass has to change the corners, or it would record no step. Neighbouring passes differ
  // because i % 48 differs: step 47 sets 47.5 and step 48 sets 0.25. The remainder keeps the value
  // below 48 however many steps there are.
  for (int i = 1; i <= 501; ++i) {
    const std::vector<shot::ShotCall> c = {
        cmd("screenshot_set_backdrop", {{"corners", i % 48 + (i % 2 ? 0.5 : 0.25)}})};
    ASSERT_TRUE(s.apply(c, "Step " + std::to_string(i), std::nullopt).has_value());
  }
  ASSERT_EQ(s.undo_steps.size(), 500u);
  // 501 steps were made and 500 are kept, so the oldest one, "Step 1", has been dropped.
  EXPECT_EQ(s.undo_steps.front().label, "Step 2");
  // Counts undos until the session says there are none left, which shows that the kept steps can
  // all be undone in turn. The document then stands as Step 1 left it, not at the defaults.
  int undone = 0;
  while (s.undo()) ++undone;
  EXPECT_EQ(undone, 500);
}

// ---- Registry and tools over files on disk ----

// A memory host that keeps the pictures it is told about.
class RecordingHost final : public qm_mcp_test::ForwardingHost {
 public:
  RecordingHost() : ForwardingHost(tools_support::project_with()) {}
  // Keeps one entry for each call, in order and with repeats, so that tests can check how often
  // the host was told as well as about which picture.
  void screenshot_changed(const std::string& picture) override { changed.push_back(picture); }
  std::vector<std::string> changed;
};

// Gives each test its own temporary home with a Pictures folder, a recording host and helpers to
// make pictures and call tools. gtest builds a new fixture object for each test, so the host's
// list starts empty and picture names can be used again in another test.
class ScreenshotTools : public ::testing::Test {
 protected:
  void SetUp() override {
    qm_mcp_test::EnvGuard::set("HOME", home_.path().string());
    // ffmpeg doesn't create folders, so this one must be there before the first picture is made.
    fs::create_directories(home_.path() / "Pictures");
  }
  // A picture made by ffmpeg; its size checked with ffprobe.
  fs::path picture(const std::string& name, int w = 320, int h = 200,
                   std::vector<std::string> extra = {}, const std::string& source = "testsrc2",
                   const std::string& filters = "") {
    const fs::path p = home_.path() / "Pictures" / name;
    std::vector<std::string> argv = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     source + (source.find('=') == std::string::npos ? "=" : ":") +
                                         "size=" + std::to_string(w) + "x" + std::to_string(h) +
                                         filters,
                                     "-frames:v",
                                     "1"};
    // These go between the input and the output name, because ffmpeg applies options to the next
    // file named after them; placed here they set how the picture is encoded.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(p.string());
    const auto r = media_tools::run(argv);
    // A failed run is reported with ffmpeg's error text, but the path is still returned and the
    // test goes on.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return p;
  }
  // Goes through the dispatcher, as a client's call would, and returns the raw result whether it
  // is an error or not. Tests of refusals use this one.
  json call(const std::string& name, json args) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  // For calls that have to succeed: unpacks the JSON in the first text of the result. If the tool
  // reports an error, the test fails with the tool's message and the caller gets a null value.
  json ok(const std::string& name, json args) {
    json r = call(name, std::move(args));
    EXPECT_FALSE(is_error(r)) << name << ": " << first_text(r);
    return is_error(r) ? json() : first_json(r);
  }

  // Members are destroyed in reverse order, so this guard goes last, after the host and the
  // temporary home. The host is built before SetUp points HOME at the temporary folder, because
  // members are constructed first.
  qm_mcp_test::EnvGuard env_{"HOME"};
  qm_mcp_test::TempDir home_;
  RecordingHost host_;
};

TEST_F(ScreenshotTools, PictureSizesAgreeWithFfprobe) {
  struct Case {
    std::string name;
    int w, h;
    std::vector<std::string> extra;
    std::string source = "testsrc2";
    std::string filters = "";
  };
  // The rows cover different header layouts: JPEG with full colour resolution and an upper-case
  // extension, and WebP in lossy and lossless form, with and without alpha. Sizes such as 333×211
  // and 17×9 are no multiple of the encoders' blocks, so a reader that took the padded size would
  // fail.
  const std::vector<Case> cases = {
      {"a.png", 320, 200, {}},
      {"b.jpg", 333, 211, {}},
      {"c.JPEG", 64, 48, {"-pix_fmt", "yuvj444p"}},
      {"d.gif", 250, 130, {}},
      {"e.webp", 322, 202, {}},
      {"f.webp", 17, 9, {"-lossless", "1"}},
      {"g.webp", 40, 30, {"-c:v", "libwebp"}, "color=c=red@0.5", ",format=yuva420p"},  // VP8X
      {"i.webp", 41, 31, {"-c:v", "libwebp", "-lossless", "1"}, "color=c=red@0.5", ",format=rgba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = picture(c.name, c.w, c.h, c.extra, c.source, c.filters);
    const json info = media_tools::probe(p);
    // Points into info, so info must stay alive as long as the pointer is used.
    const json* video = media_tools::stream_of(info, "video");
    ASSERT_NE(video, nullptr);
    const auto size = shot::picture_size(p);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, (*video)["width"].get<std::uint32_t>());
    EXPECT_EQ(size->height, (*video)["height"].get<std::uint32_t>());
  }
  // No reader for BMP; a damaged header reads as unknown.
  EXPECT_FALSE(shot::picture_size(picture("h.bmp")));
  const fs::path broken = home_.path() / "Pictures" / "broken.png";
  // A correct PNG signature followed by text where the header chunk belongs, so recognising the
  // signature alone can't give a size. The hex escape ends by itself before the P, which is no hex
  // digit.
  write_text(broken, "\x89PNG\r\n\x1a\nrubbish");
  EXPECT_FALSE(shot::picture_size(broken));
}

TEST_F(ScreenshotTools, FirstEditWritesTheMarksFileAndTellsTheHost) {
  const fs::path p = picture("shot.png", 1200, 600);
  const json state = ok("screenshot_get", {{"path", p.string()}});
  EXPECT_EQ(state["doc"], json::parse(kDefaultDocText));
  EXPECT_EQ(state["picture"], (json{{"width", 1200}, {"height", 600}}));
  EXPECT_EQ(state["can_undo"], false);
  // Looking at a picture must not create its marks file; that comes with the first edit.
  EXPECT_FALSE(fs::exists(shot::marks_path(p.string())));

  const json added = ok("screenshot_mark_add", {{"path", p.string()},
                                                {"kind", "arrow"},
                                                {"id", "a1"},
                                                {"x1", 10},
                                                {"y1", 20},
                                                {"x2", 300},
                                                {"y2", 200}});
  EXPECT_EQ(added["changed"], (json{{"added", {"a1"}},
                                    {"changed", json::array()},
                                    {"removed", json::array()},
                                    {"settings", false}}));
  EXPECT_EQ(added["marks"], 1);
  // With neither crop nor backdrop the output has the size of the picture.
  EXPECT_EQ(added["output"], (json{{"width", 1200.0}, {"height", 600.0}}));
  // One entry for two calls: the get told the host nothing, and the edit named the picture, not
  // the marks file.
  EXPECT_EQ(host_.changed, std::vector<std::string>{p.string()});
  const std::string file = read_text(shot::marks_path(p.string()));
  // The mark holds no text, so a space or line break could come only from the layout of the JSON;
  // finding none shows that the file is written compact.
  EXPECT_EQ(file.find_first_of(" \n"), std::string::npos) << file;
  EXPECT_EQ(shot::doc_from_json_or_default(file).marks.at(0).id, "a1");

  // Crop and export scale: settings, and the exported size written with a fraction.
  const json cropped =
      ok("screenshot_set_crop",
         {{"path", p.string()}, {"crop", {{"x", 0}, {"y", 0}, {"w", 600}, {"h", 300}}}});
  EXPECT_EQ(cropped["changed"], (json{{"added", json::array()},
                                      {"changed", json::array()},
                                      {"removed", json::array()},
                                      {"settings", true}}));
  const json twice = call("screenshot_set_export", {{"path", p.string()}, {"scale", 2}});
  // nlohmann compares 1200 and 1200.0 as equal, so only the raw text can show the fraction. The
  // numbers come from the 600×300 crop times the export scale of 2.
  EXPECT_NE(first_text(twice).find(R"("output":{"height":600.0,"width":1200.0})"),
            std::string::npos)
      << first_text(twice);
}

// A link planted at the marks file's name would make the edit overwrite the file it points to,
// and a FIFO there would block the call: neither is written through.
TEST_F(ScreenshotTools, TheMarksFileIsNeverWrittenThroughALinkOrIntoAFifo) {
  const fs::path p = picture("linked.png", 64, 48);
  const fs::path victim = home_.path() / "victim.txt";
  write_text(victim, "keep me");
  // Placed before the first edit, so the tool meets the link when it saves the new mark.
  fs::create_symlink(victim, shot::marks_path(p.string()));
  const json added = call("screenshot_mark_add", {{"path", p.string()},
                                                  {"kind", "arrow"},
                                                  {"id", "a1"},
                                                  {"x1", 1},
                                                  {"y1", 2},
                                                  {"x2", 30},
                                                  {"y2", 20}});
  ASSERT_TRUE(is_error(added));
  EXPECT_EQ(first_text(added), "couldn't save the marks: the marks file is a symbolic link");
  EXPECT_EQ(read_text(victim), "keep me");

  const fs::path q = picture("piped.png", 64, 48);
  // Opening a FIFO for writing waits for a reader, and there is none in this test, so a plain open
  // would hang the test here.
  ASSERT_EQ(::mkfifo(shot::marks_path(q.string()).c_str(), 0600), 0);
  const json piped = call("screenshot_mark_add", {{"path", q.string()},
                                                  {"kind", "arrow"},
                                                  {"id", "a1"},
                                                  {"x1", 1},
                                                  {"y1", 2},
                                                  {"x2", 30},
                                                  {"y2", 20}});
  ASSERT_TRUE(is_error(piped));
  // Checks the start of the message only; the reason after it may be worded differently from the
  // one for a link.
  EXPECT_TRUE(first_text(piped).starts_with("couldn't save the marks: ")) << first_text(piped);
}

// The marks file lives beside the picture, so an agent let into that folder for reading only
// may look at the screenshot but not edit it.
TEST_F(ScreenshotTools, AReadOnlyGrantShowsTheEditsButRefusesChanges) {
  const fs::path p = picture("shot.png");
  qm_mcp_test::EnvGuard folders{"QM_AGENT_FOLDERS_FILE"};
  qm_mcp_test::EnvGuard::set("QM_AGENT_FOLDERS_FILE",
                             (home_.path() / "agent-folders.json").string());
  qm_mcp::MemoryHost agent(tools_support::project_with());
  // Switched on for this host; the fixture's own host doesn't set it, so the other tests here run
  // without being asked about folders.
  agent.options().guards_agent_paths = true;
  std::vector<qm_mcp::GrantRequest> asked;
  // Stands in for the person: it notes each request and grants the folder for this run without
  // leave to write, which is what the false says.
  agent.options().ask = [&](const qm_mcp::GrantRequest& r) {
    asked.push_back(r);
    return qm_mcp::FolderAnswer{qm_mcp::FolderAnswer::Kind::for_this_run, false};
  };
  // The refusal names the folder with its links resolved. A temporary folder can itself be reached
  // through a link, so the plain path might not match the message.
  const std::string folder = fs::canonical(p.parent_path()).string();
  const std::string refusal = "The person let you read " + folder + ", not change it.";
  // Runs four tools that need leave to write and expects the same refusal from each. Undo and
  // export are among them, although there is nothing to undo and an export doesn't edit a mark:
  // the folder check comes before such answers.
  const auto edits = [&] {
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"screenshot_mark_add",
              {{"kind", "rect"}, {"x1", 1}, {"y1", 1}, {"x2", 9}, {"y2", 9}}},
             {"screenshot_set_crop", {{"crop", {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}}}}},
             {"screenshot_undo", json::object()},
             {"screenshot_export", json::object()}}) {
      json with_path = args;
      with_path["path"] = p.string();
      const json r = qm_mcp::dispatch::call_tool(agent, name, with_path);
      EXPECT_TRUE(is_error(r)) << name;
      EXPECT_EQ(first_text(r), refusal) << name;
      ASSERT_FALSE(asked.empty());
      // The latest request must have asked for writing, so the refusal follows from the answer to
      // a write request.
      EXPECT_TRUE(asked.back().write) << name;
    }
  };
  edits();
  const json got = qm_mcp::dispatch::call_tool(agent, "screenshot_get", {{"path", p.string()}});
  ASSERT_FALSE(is_error(got)) << first_text(got);
  EXPECT_EQ(first_json(got)["doc"], json::parse(kDefaultDocText));
  // The get asked for reading, which is now the latest request. The second run of the edits
  // therefore can't pass on requests left from the first run: its first tool has to ask for
  // writing again.
  EXPECT_FALSE(asked.back().write);
  // Reading granted for the run is still no leave to change anything.
  edits();
  EXPECT_FALSE(fs::exists(shot::marks_path(p.string())));
}

TEST_F(ScreenshotTools, UndoAndRedoShareOneHistory) {
  const fs::path p = picture("flow.png");
  // With no history yet, undo is a success and not an error; it returns null for the label and the
  // unchanged state.
  const json empty = ok("screenshot_undo", {{"path", p.string()}});
  EXPECT_EQ(empty["undid_or_redid"], nullptr);
  EXPECT_EQ(empty["state"]["doc"]["marks"], json::array());
  EXPECT_EQ(host_.changed.size(), 1u);  // told even when nothing was undone
  EXPECT_FALSE(fs::exists(shot::marks_path(p.string())));

  ok("screenshot_mark_add", {{"path", p.string()}, {"kind", "step"}, {"x1", 5}, {"y1", 5}});
  const json undone = ok("screenshot_undo", {{"path", p.string()}});
  EXPECT_EQ(undone["undid_or_redid"], "Add mark");
  EXPECT_EQ(undone["state"]["can_redo"], true);
  // Undo saves as well: the marks file now holds the default document again.
  EXPECT_EQ(shot::doc_from_json_or_default(read_text(shot::marks_path(p.string()))),
            shot::ShotDoc{});
  // The redo finds the step in a separate call, so the history is kept between calls for as long
  // as the picture stays open.
  const json redone = ok("screenshot_redo", {{"path", p.string()}});
  EXPECT_EQ(redone["undid_or_redid"], "Add mark");
  EXPECT_EQ(redone["state"]["doc"]["marks"].size(), 1u);
}

TEST_F(ScreenshotTools, TheMarksFileOnDiskWins) {
  const fs::path p = picture("disk.png");
  const std::string marks = shot::marks_path(p.string());
  ok("screenshot_set_backdrop", {{"path", p.string()}, {"preset", "sunset"}});
  // This edit went through the tools, so the file the editor wrote itself isn't taken for an
  // outside change and the history stays.
  EXPECT_EQ(ok("screenshot_get", {{"path", p.string()}})["can_undo"], true);

  // Changed on disk: the new content shows and the history starts again.
  shot::ShotDoc outside;
  outside.backdrop.corners = 33;
  write_text(marks, shot::doc_to_text(outside));
  // Moves the time stamp on by five seconds. Two writes so close together can carry the same time
  // on some file systems, and the change might then go unseen.
  fs::last_write_time(marks, fs::last_write_time(marks) + std::chrono::seconds(5));
  const json reloaded = ok("screenshot_get", {{"path", p.string()}});
  EXPECT_EQ(reloaded["doc"]["backdrop"]["corners"], 33.0);
  // The recorded steps belong to the document that was replaced, so they can't be applied to the
  // one read from disk.
  EXPECT_EQ(reloaded["can_undo"], false);

  // Deleted while open: the open document stays, and the next change writes the file again.
  fs::remove(marks);
  EXPECT_EQ(ok("screenshot_get", {{"path", p.string()}})["doc"]["backdrop"]["corners"], 33.0);
  ok("screenshot_set_export", {{"path", p.string()}, {"format", "jpeg"}});
  const shot::ShotDoc saved = shot::doc_from_json_or_default(read_text(marks));
  // The file was gone, so the corners of 33 can only have come from the open document, which is
  // saved whole and not just as the latest change.
  EXPECT_EQ(saved.backdrop.corners, 33);
  EXPECT_EQ(saved.export_settings.format, shot::ShotFormat::jpeg);

  // A damaged file reads as the default document and is overwritten by the next change.
  write_text(marks, "{\"marks\": 7}");
  fs::last_write_time(marks, fs::last_write_time(marks) + std::chrono::seconds(10));
  EXPECT_EQ(ok("screenshot_get", {{"path", p.string()}})["doc"], json::parse(kDefaultDocText));
  ok("screenshot_mark_add",
     {{"path", p.string()}, {"kind", "text"}, {"x1", 1}, {"y1", 1}, {"text", "Hi"}});
  // The mark just added is the one mark in the file, which is readable again.
  EXPECT_EQ(shot::doc_from_json_or_default(read_text(marks)).marks.size(), 1u);
}

TEST_F(ScreenshotTools, PicturesWithoutAReaderStillTakeEdits) {
  const fs::path p = picture("old.bmp", 300, 200);
  const json added =
      ok("screenshot_mark_add",
         {{"path", p.string()}, {"kind", "rect"}, {"x1", 0}, {"y1", 0}, {"x2", 5}, {"y2", 5}});
  // The output size is worked out from the picture's size, so it is null when that can't be read;
  // the edit itself still succeeds.
  EXPECT_EQ(added["output"], nullptr);
  const json state = ok("screenshot_get", {{"path", p.string()}});
  EXPECT_EQ(state["picture"], nullptr);
  EXPECT_EQ(state["output"], nullptr);
  // The editor window knows the size and hands it over.
  const auto opened = shot::shot_state(p.string(), shot::PictureSize{300, 200});
  ASSERT_TRUE(opened.has_value());
  // The size passed in takes the place of the unreadable one. The mark added above has no effect
  // on the output, which stays 300×200.
  EXPECT_EQ((*opened)["output"], (json{{"width", 300.0}, {"height", 200.0}}));
}

TEST_F(ScreenshotTools, RefusalsAndDeclines) {
  const fs::path p = picture("Shot.PNG");
  const std::string home = home_.path().string();
  struct Case {
    std::string tool;
    json args;
    std::string message;
  };
  // Neither the .svg file nor the one in the hidden folder exists, yet the messages speak of the
  // ending and of hidden folders: both checks come before the search for the file. The modify row
  // shows that an unknown mark is refused in the same words as by apply_call.
  const std::vector<Case> cases = {
      {"screenshot_get", json::object(), "screenshot_get needs `path`: the screenshot's full path"},
      {"screenshot_undo",
       {{"path", 5}},
       "screenshot_undo: path: invalid type: integer `5`, expected a string"},
      {"screenshot_get",
       {{"path", home + "/Pictures/shot.svg"}},
       "can't edit " + home +
           "/Pictures/shot.svg: the file must end in .png or .jpg or .jpeg or .webp or .gif or "
           ".heic or .tif or .tiff or .bmp"},
      {"screenshot_get",
       {{"path", home + "/.secret/shot.png"}},
       "can't edit " + home + "/.secret/shot.png: hidden files and folders are off limits"},
      {"screenshot_get",
       {{"path", home + "/Pictures/missing.png"}},
       "no picture at " + home + "/Pictures/missing.png: pass a screenshot's full path"},
      {"screenshot_mark_add",
       {{"path", p.string()}, {"x1", 0}, {"y1", 0}},
       "screenshot_mark_add: missing field `kind`"},
      {"screenshot_mark_modify", {{"path", p.string()}, {"id", "nope"}}, "mark nope not found"},
      {"screenshot_export",
       {{"path", p.string()}},
       "screenshot_export needs Quillmont open: it draws with the editor's renderer (headless "
       "export comes with the engine renderer). Your edits are saved in <file>.marks.json, so "
       "open the app and run it again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args.dump());
    const json r = call(c.tool, c.args);
    ASSERT_TRUE(is_error(r));
    EXPECT_EQ(first_text(r), c.message);
  }
  // None of the refused calls may tell the host of a change, or an open editor would reload for
  // nothing.
  EXPECT_TRUE(host_.changed.empty());
  // The upper-case extension passed; a name that isn't a command and a value outside an
  // enumeration are declined, so the dispatcher answers as for any unknown tool.
  const json unknown_tool = call("screenshot_nothing", {{"path", p.string()}});
  ASSERT_TRUE(is_error(unknown_tool));
  // Asks the screenshot tools directly, without the dispatcher. An empty result means "not mine"
  // and differs from an error result, which would be an answer.
  EXPECT_FALSE(shot::call(host_, "screenshot_foo", {{"path", p.string()}}).has_value());
  EXPECT_FALSE(shot::call(host_, "screenshot_mark_add",
                          {{"path", p.string()}, {"kind", "circle"}, {"x1", 0}, {"y1", 0}})
                   .has_value());
  EXPECT_FALSE(shot::call(host_, "screens", json::object()).has_value());
  const auto with_name = [](std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // name can't be found again and loop without end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  // The names nearest each differ; the sentence before them is the same.
  const auto sentence = [](const std::string& text) {
    // When no nearest names are given, find returns npos and the whole text is kept.
    return text.substr(0, text.find(" Nearest:"));
  };
  // Puts the other name into the message and compares the two, which shows that a name with the
  // screenshot prefix gets the same answer as one without it.
  EXPECT_EQ(with_name(sentence(first_text(unknown_tool)), "screenshot_nothing", "zz_nothing"),
            sentence(first_text(call("zz_nothing", {{"path", p.string()}}))));
  EXPECT_EQ(sentence(first_text(unknown_tool)), "No tool named screenshot_nothing.");
}

TEST_F(ScreenshotTools, ExportFailsOfflineWhileTheEditsStaySaved) {
  const fs::path p = picture("keep.png");
  ok("screenshot_mark_add",
     {{"path", p.string()}, {"kind", "redact"}, {"x1", 0}, {"y1", 0}, {"x2", 50}, {"y2", 10}});
  ASSERT_TRUE(is_error(call("screenshot_export", {{"path", p.string()}})));
  // The failed export left the mark from the call before it in the file, as the message of that
  // tool promises.
  EXPECT_EQ(shot::doc_from_json_or_default(read_text(shot::marks_path(p.string()))).marks.size(),
            1u);
}

// ---- Tool entries ----

TEST(ScreenshotEntries, ElevenToolsWithThePathFirst) {
  const json defs = shot::definitions();
  std::vector<std::string> names;
  for (const json& d : defs) names.push_back(d["name"]);
  // The order matters to the rest of the test, which finds tools by position: 0 to 3 act on the
  // screenshot as a whole, 4 to 10 are the edit commands.
  EXPECT_EQ(names, (std::vector<std::string>{"screenshot_get", "screenshot_undo", "screenshot_redo",
                                             "screenshot_export", "screenshot_mark_add",
                                             "screenshot_mark_modify", "screenshot_mark_remove",
                                             "screenshot_set_backdrop", "screenshot_set_device",
                                             "screenshot_set_crop", "screenshot_set_export"}));
  const json& get = defs[0]["inputSchema"];
  EXPECT_EQ(get["description"], "A screenshot, by its full path.");
  EXPECT_EQ(get["required"], json::array({"path"}));
  EXPECT_EQ(get["properties"]["path"]["description"],
            "The picture's full path (a PNG, JPEG, WebP… screenshot). Its edits live next to\nit "
            "in `<file>.marks.json`.");
  const std::string note =
      " (Screenshot edit; undoable with screenshot_undo, shows live in the open editor. "
      "Positions are picture pixels.)";
  // Starts at the first edit command, because the note about undoing belongs to the edits and not
  // to get, undo, redo or export.
  for (std::size_t i = 4; i < defs.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const json& d = defs[i];
    const std::string description = d["description"];
    // Guards the subtraction below: sizes are unsigned, so a description shorter than the note
    // would wrap round to a huge offset.
    ASSERT_GE(description.size(), note.size());
    EXPECT_EQ(description.substr(description.size() - note.size()), note);
    const json& schema = d["inputSchema"];
    EXPECT_FALSE(schema.contains("$schema") || schema.contains("title") ||
                 schema.contains("description"));
    // The path parameter is described in the same way in each edit tool as in screenshot_get.
    EXPECT_EQ(schema["properties"]["path"], get["properties"]["path"]);
    EXPECT_EQ(schema["required"].at(0), "path");
  }
  // x2 and y2 are not required here, since a text or step mark does without them; a kind that
  // needs them, such as an arrow, is refused when the command runs.
  EXPECT_EQ(defs[4]["inputSchema"]["required"], (json{"path", "kind", "x1", "y1"}));
  EXPECT_EQ(defs[5]["inputSchema"]["required"], (json{"path", "id"}));
  // Braces around a single string make a JSON array of one element here, not a plain string, so
  // this does compare with a list.
  EXPECT_EQ(defs[10]["inputSchema"]["required"], (json{"path"}));
  EXPECT_EQ(defs[6]["description"],
            "Removes marks by id. (Screenshot edit; undoable with screenshot_undo, shows live in "
            "the open editor. Positions are picture pixels.)");
}

TEST(ScreenshotMarks, IdsResolveToPositionsInTheirOwnOrderOrNotAtAll) {
  const shot::ShotDoc doc =
      doc_with({mark("a", shot::MarkKind::rect), mark("b", shot::MarkKind::arrow),
                mark("c", shot::MarkKind::text)});
  // Out of document order and with "c" twice: the result follows the ids as they were asked for
  // and keeps the repeat, giving 2, 0, 2.
  const std::vector<std::string> ids = {"c", "a", "c"};
  const auto found = shot::mark_indices_by_ids(ids, doc);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (std::vector<std::size_t>{2, 0, 2}));
  // "b" exists, but one unknown id is enough to refuse the whole list. The message names the first
  // unknown id in the order given, "zz" and not "yy".
  const std::vector<std::string> unknown = {"b", "zz", "yy"};
  const auto refused = shot::mark_indices_by_ids(unknown, doc);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "mark zz not found");
}

}  // namespace tools_screenshot_test
