// The colour tools: their lookups and refusals, grade copying and .cube export, saved looks, the
// scope moments and numbers, automatic colour and matching measured against ffmpeg (its lut3d
// and signalstats over the exported tables), and, on the software GPU, the exported table against
// the grade the engine draws, the scopes against signalstats, white balance from a point of a
// tinted picture, colour keys and the selection view.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/forwarding_host.hpp"
#include "support/temp_env.hpp"
#include "support/tool_calls.hpp"
#include "tools/colour/colour.hpp"
#include "tools_support.hpp"

namespace tools_colour_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace color = qm_mcp::color;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ColorGrade;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::call;
using tools_support::error_of;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Times in the model are whole microseconds, so a test writes `2 * s` for two seconds. Plain
// numbers such as 500'000 stand for parts of a second.
constexpr std::int64_t s = 1'000'000;

std::string id_of(const Clip& c) { return c.id.to_string(); }

// Hands back a copy, so later calls on the host don't change a project a test already holds. When
// no project is open the check fails but an empty project comes back, which lets the test go on
// and report its other checks.
Project project_of(qm_mcp::ToolHost& host) {
  auto p = color::open_project(host);
  EXPECT_TRUE(p.has_value());
  return p ? *p : Project{};
}

// Copies the steps out from inside the callback because the document is only at hand there. The
// null answer is a placeholder and the result is dropped; if the callback never runs, the list
// stays empty.
std::vector<qm_core::edit::UndoStep> undo_steps(qm_mcp::ToolHost& host) {
  std::vector<qm_core::edit::UndoStep> out;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    out = d.undo_steps();
    return json(nullptr);
  });
  return out;
}

// Binary mode keeps line ends as written, which matters because callers compare whole files and
// count newlines. A file that can't be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Goes through text and converts byte by byte; a char of value 0xFF becomes 255 in the unsigned
// result whether or not char is signed.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return {text.begin(), text.end()};
}

// Has to return void, since ASSERT_EQ leaves the function with a plain return. That return ends
// only this helper: the test that called it carries on, so a failed command shows up as this
// failure followed by whatever the missing file causes later.
void run_ok(const std::vector<std::string>& argv) {
  const auto done = media_tools::run(argv);
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

// Two seconds of a lavfi source (with its size and rate) as BT.709 limited-range video, through
// an optional filter first.
fs::path footage(const fs::path& dir, const std::string& name, const std::string& source,
                 const std::string& filter = "") {
  // The name must be unique within a test's folder: ffmpeg gets -y below and overwrites a file of
  // the same name.
  const fs::path file = dir / (name + ".mkv");
  // The caller's filter runs first and the conversion to BT.709 limited range last, so `kHold`
  // gives "trim=…,loop=…,setpts=…,scale=…,format=yuv420p". FFV1 is lossless, so the encoder adds
  // no error to the levels measured later. The three colour tags describe the same matrix,
  // primaries and curve to whoever decodes the file; without them a reader would have to assume a
  // matrix.
  run_ok({"ffmpeg",
          "-v",
          "error",
          "-f",
          "lavfi",
          "-i",
          source,
          "-t",
          "2",
          "-vf",
          (filter.empty() ? "" : filter + ",") +
              "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
          "-c:v",
          "ffv1",
          "-colorspace",
          "bt709",
          "-color_primaries",
          "bt709",
          "-color_trc",
          "bt709",
          "-y",
          file.native()});
  // The path comes back even if ffmpeg failed, because the assertion in `run_ok` doesn't stop this
  // function.
  return file;
}

// The first frame of testsrc2 held for two seconds, so every frame is the same.
constexpr const char* kStillPattern = "testsrc2=s=320x180:r=25";
// Keeps one frame and repeats it 60 times, 61 frames in all, or 2.44 s at 25 a second, which is
// more than the two seconds `footage` cuts off. The new timestamps (frame N at N/25 s) are needed
// because the looped copies must follow each other evenly.
constexpr const char* kHold = "trim=end_frame=1,loop=loop=60:size=1:start=0,setpts=N/25/TB";

// ffmpeg's lut3d of a .cube over a decoded file, as a filter chain.
std::string through_cube(const fs::path& cube) {
  // lut3d works on RGB, so the limited-range YUV is expanded with the BT.709 matrix first.
  // Trilinear is named because ffmpeg would otherwise interpolate tetrahedrally. The path goes
  // into the filter text as it is, so it must hold none of the characters that separate filters or
  // options.
  return "scale=in_color_matrix=bt709:in_range=tv,format=rgb24,lut3d=file=" + cube.native() +
         ":interp=trilinear";
}

// ffmpeg's signalstats of the first frame of a file, optionally through a filter first; the
// picture is taken to full-range BT.709 4:4:4, so Y is 0.2126 R + 0.7152 G + 0.0722 B.
std::map<std::string, double> signalstats(const fs::path& file, const std::string& filter = "") {
  // The metadata filter prints its values to standard output, which is why the video itself goes
  // to the null muxer: nothing else may be written there. A caller's filter comes before the
  // conversion, so the numbers describe the picture after it.
  const auto done =
      media_tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-frames:v", "1", "-vf",
                        (filter.empty() ? "" : filter + ",") +
                            "scale=out_color_matrix=bt709:out_range=pc,format=yuv444p,signalstats,"
                            "metadata=mode=print:file=-",
                        "-f", "null", "-"});
  EXPECT_EQ(done.exit_code, 0) << done.err;
  std::map<std::string, double> out;
  std::istringstream lines(done.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The printed text also has a heading line for the frame, which holds no signalstats key, so a
    // line needs both the key prefix and an equals sign to count.
    const auto eq = line.find('=');
    const auto key = line.find("lavfi.signalstats.");
    if (eq == std::string::npos || key == std::string::npos) continue;
    // The prefix "lavfi.signalstats." is 18 characters long. For "lavfi.signalstats.YAVG=63.5" the
    // key starts at 0 and the equals sign is at 22, so the name is the 4 characters from 18,
    // "YAVG", and the value is 63.5.
    out[line.substr(key + 18, eq - key - 18)] = std::stod(line.substr(eq + 1));
  }
  return out;
}

// Describes a file without opening it: 320 × 180 and two seconds are written down whatever the
// file holds, so paths that don't exist work for tests that never decode. The id is new on each
// call, so two calls for one file make two different media; keep the result to share it between
// clips.
qm_core::model::media::MediaRef media_of(const fs::path& file) {
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = file.native();
  m.kind = qm_core::model::media::MediaKind::video;
  m.width = 320;
  m.height = 180;
  m.duration = Time{2 * s};
  return m;
}

// Adds the media to the project once, by id, however many clips use it. The clip is only returned:
// the caller still has to put it in the timeline, usually after setting its grade or lane.
Clip media_clip(Project& p, const qm_core::model::media::MediaRef& m, std::int64_t start,
                std::int64_t length, TrackKind track = TrackKind::Screen) {
  Clip c = tools_support::clip_at(start, length, track);
  c.media_id = m.id;
  if (std::ranges::none_of(p.media, [&](const auto& e) { return e.id == m.id; }))
    p.media.push_back(m);
  return c;
}

// A title carries text and no media id, which makes it the tests' example of a clip with no
// picture of its own to measure.
Clip text_clip(std::int64_t start, std::int64_t length) {
  Clip c = tools_support::clip_at(start, length, TrackKind::Titles);
  c.kind = qm_core::model::clip::ClipKind::Title;
  qm_core::model::clip::TextContent t;
  t.text = "Hello";
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  return c;
}

// Made without a grade or a key, so a test adds just the part it is about. The lane decides what
// lies over what: a layer on a higher lane is above this one.
Clip colour_layer(std::int64_t start, std::int64_t length, std::uint16_t lane = 0) {
  Clip c = tools_support::clip_at(start, length, TrackKind::Effects);
  c.kind = qm_core::model::clip::ClipKind::Effect;
  c.lane_index = lane;
  c.content = qm_core::model::clip::ClipContent(qm_core::model::clip::ColorLayerContent{});
  return c;
}

// ---- lookups, refusals and the module's place ----

constexpr const char* kNoProject = "No project is open. Call project_new or project_open first.";

TEST(ColourTools, EveryToolButTheLooksListNeedsAnOpenProject) {
  qm_mcp::MemoryHost host;
  // The id "7" names no clip and most of the required arguments are absent, so any other error
  // text would show that a tool looked at its arguments before asking for the project.
  for (const char* tool : {"color_auto", "color_white_balance", "color_key_pick", "color_key_view",
                           "color_match", "grade_apply", "grade_export_lut", "scope_read"}) {
    // Arguments that would fail on their own are not read before the project; the host's
    // own text comes back.
    EXPECT_EQ(error_of(call(host, tool, {{"clip_id", "7"}})), kNoProject) << tool;
  }
  // Saving needs a clip's grade to copy, so this action of `looks` is refused without a project,
  // while listing below is not.
  EXPECT_EQ(error_of(call(host, "looks", {{"action", "save"}, {"name", "x"}})), kNoProject);
  qm_mcp_test::EnvGuard env({"QM_LOOKS"});
  qm_mcp_test::TempDir dir;
  ::setenv("QM_LOOKS", (dir.path() / "none").c_str(), 1);
  // The folder named in QM_LOOKS was never made, and that counts as having no looks rather than as
  // an error.
  EXPECT_EQ(first_json(call(host, "looks", {{"action", "list"}})), json::parse(R"({"looks":[]})"));
}

TEST(ColourTools, ClipIdsResolveInTimelineOrderAndSingleIdsNameTheirArgument) {
  // `a` comes before `b` on the timeline; the cases ask for them the other way round to show that
  // the request's order doesn't matter.
  const Clip a = tools_support::clip_at(0, s), b = tools_support::clip_at(s, s);
  const Project p = tools_support::project_with({a, b});
  const auto& clips = p.timeline.clips;
  // The same id in capitals. Ids are compared as exact text, so this form stands for an id that
  // reads correctly but matches nothing.
  std::string upper = id_of(a);
  std::ranges::transform(upper, upper.begin(),
                         [](char c) { return static_cast<char>(std::toupper(c)); });
  // An empty `expected` means that nothing was selected. The lookup has no error of its own; the
  // tools that use it decide what an empty selection means.
  struct Case {
    json clip_ids;
    std::vector<qm_core::ClipId> expected;
  };
  const std::vector<Case> cases{
      {json(id_of(a)), {}},                                   // one string, not a list
      {json::array({id_of(b), 7, id_of(a)}), {a.id, b.id}},   // timeline order; 7 ignored
      {json::array({id_of(a), id_of(a)}), {a.id}},            // once
      {json::array({upper, "{" + id_of(b) + "}"}), {}},       // other forms name nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(color::selected_clip_ids(clips, {{"clip_ids", c.clip_ids}}), c.expected)
        << c.clip_ids.dump();
  EXPECT_TRUE(color::selected_clip_ids(clips, json::object()).empty());

  // The error carries the name of the argument that was asked for, so one lookup serves both
  // `clip_id` and `reference_id`. A value that isn't a string counts as missing, while a string
  // that matches no clip gets its own message.
  EXPECT_EQ(color::clip_argument(clips, json::object(), "clip_id").error(), "clip_id is required");
  EXPECT_EQ(color::clip_argument(clips, {{"reference_id", 3}}, "reference_id").error(),
            "reference_id is required");
  EXPECT_EQ(color::clip_argument(clips, {{"reference_id", upper}}, "reference_id").error(),
            "no clip with the id in reference_id");
  // The result points into the vector that was passed in, so it holds only as long as that vector
  // is neither changed nor destroyed.
  EXPECT_EQ(*color::clip_argument(clips, {{"clip_id", id_of(b)}}, "clip_id"), &clips[1]);
}

TEST(ColourTools, EntriesKeepTheirOrderCharactersAndSharedIdList) {
  // The checks below go by position: 0 is color_auto, 1 color_white_balance, 4 color_match, 5
  // grade_apply, 7 scope_read and 8 looks. Inserting a tool in the middle shifts them.
  const json defs = color::definitions();
  std::vector<std::string> names;
  for (const json& d : defs) names.push_back(d.at("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"color_auto", "color_white_balance", "color_key_pick",
                                             "color_key_view", "color_match", "grade_apply",
                                             "grade_export_lut", "scope_read", "looks"}));
  // Built again, the list is the same, so a client that asks twice sees no change.
  EXPECT_EQ(defs, color::definitions());
  const json ids = json::parse(R"({"type":"array","items":{"type":"string"}})");
  EXPECT_EQ(defs[0]["inputSchema"]["properties"]["clip_ids"], ids);
  EXPECT_EQ(defs[4]["inputSchema"]["properties"]["clip_ids"], ids);
  EXPECT_EQ(defs[5]["inputSchema"]["properties"]["clip_ids"], ids);
  EXPECT_EQ(defs[8]["inputSchema"]["properties"]["clip_ids"], ids);
  // scope_read can be called with no arguments, since it then chooses moments from the whole
  // video; an empty "required" list would be a different schema, so the field is absent.
  EXPECT_FALSE(defs[7]["inputSchema"].contains("required"));
  EXPECT_EQ(defs[1]["inputSchema"]["required"], json::array({"clip_id", "x", "y", "time_us"}));
  // nlohmann's dump leaves characters beyond ASCII as UTF-8 unless told to escape them, so the
  // marks can be searched for directly in the text.
  const std::string all = defs.dump();
  for (const char* mark : {"0–1", "0–100", "2–12", "±20°", "·", "µs"})
    EXPECT_NE(all.find(mark), std::string::npos) << mark;
  // Names the module doesn't own go on down the chain.
  qm_mcp::MemoryHost host;
  // A longer and a shorter name than real ones: only the exact name is taken. An empty result
  // means "not mine" and is different from an answer that holds an error.
  EXPECT_FALSE(color::call(host, "color_autox", json::object()).has_value());
  EXPECT_FALSE(color::call(host, "look", json::object()).has_value());
}

// ---- grade copying and export ----

TEST(ColourTools, GradeApplyPicksItsTargetsAndReplacesWholeGrades) {
  // The six clips differ in one respect at a time, so a wrong target shows which rule went wrong.
  // By media, only the clip on lane 1 shares the source's file. By lane, only the clip with other
  // media counts: the clips without media sit on that lane too and are passed over.
  Project p = tools_support::project_with();
  const auto m1 = media_of("/nowhere/one.mkv"), m2 = media_of("/nowhere/two.mkv");
  Clip source = media_clip(p, m1, 0, s);
  ColorGrade g;
  g.exposure = 20;
  g.look = "film";
  source.grade = g;
  Clip same_media_other_lane = media_clip(p, m1, s, s);
  same_media_other_lane.lane_index = 1;
  Clip same_lane_other_media = media_clip(p, m2, 2 * s, s);
  // Sets a slider that the source's grade leaves alone. If grades were merged rather than
  // replaced, the -40 would survive and the comparison further down would fail.
  ColorGrade old;
  old.saturation = -40;
  same_lane_other_media.grade = old;
  const Clip text_on_lane = tools_support::clip_at(3 * s, s);  // on the lane, no media
  Clip plain = tools_support::clip_at(4 * s, s);  // no media, no grade
  const Clip bare = tools_support::clip_at(5 * s, s);  // never a target here
  p.timeline.clips = {source, same_media_other_lane, same_lane_other_media, text_on_lane, plain,
                      bare};
  qm_mcp::MemoryHost host(p);

  // Either `expected_error` is filled in or `targets` is, never both; the loop takes an empty
  // error text as "should succeed".
  struct Case {
    json args;
    std::string expected_error;
    std::vector<std::string> targets;
  };
  const std::string from = id_of(source);
  // The cases share one host, so their order counts. `plain` has to be used as an ungraded source
  // with no media before the last case puts a grade on it. In that last case the source is also in
  // `clip_ids` and is left out of its own targets, so three ids make two clips.
  const std::vector<Case> cases{
      {{{"from_clip_id", from}, {"scope", "Lane"}},
       R"(scope is "media" or "lane", not "Lane")",
       {}},
      {{{"from_clip_id", from}, {"scope", nullptr}, {"clip_ids", {from}}},
       "there are no other clips to put the grade on",
       {}},
      {{{"from_clip_id", id_of(plain)}, {"scope", "media"}},
       "there are no other clips to put the grade on",
       {}},
      {{{"from_clip_id", 5}},
       "grade_apply: from_clip_id: invalid type: integer `5`, expected a string",
       {}},
      {{{"from_clip_id", from}, {"scope", 3}},
       "grade_apply: scope: invalid type: integer `3`, expected a string",
       {}},
      {{{"from_clip_id", from}, {"scope", "lane"}}, "", {id_of(same_lane_other_media)}},
      {{{"from_clip_id", from}, {"scope", "media"}}, "", {id_of(same_media_other_lane)}},
      {{{"from_clip_id", from},
        {"scope", nullptr},
        {"clip_ids", {id_of(plain), from, id_of(text_on_lane)}}},
       "",
       {id_of(text_on_lane), id_of(plain)}},
  };
  for (const Case& c : cases) {
    const std::size_t steps = undo_steps(host).size();
    const json result = call(host, "grade_apply", c.args);
    if (!c.expected_error.empty()) {
      EXPECT_EQ(error_of(result), c.expected_error) << c.args.dump();
      // A refused call must leave the history as it was; an empty step would make the user's next
      // undo seem to do nothing.
      EXPECT_EQ(undo_steps(host).size(), steps);
      continue;
    }
    ASSERT_FALSE(is_error(result)) << first_text(result) << c.args.dump();
    EXPECT_EQ(first_json(result), json({{"clips", c.targets.size()}}));
    // One step for the whole call, however many clips it reaches, so a single undo takes the grade
    // off them together.
    ASSERT_EQ(undo_steps(host).size(), steps + 1);
    EXPECT_EQ(undo_steps(host).back().label, "Apply grade");
    const Project now = project_of(host);
    for (const std::string& t : c.targets) {
      // The pointer reaches into `now`, which is why the project is kept in a named copy for the
      // length of the loop.
      const Clip* clip = nullptr;
      for (const Clip& x : now.timeline.clips)
        if (id_of(x) == t) clip = &x;
      ASSERT_TRUE(clip && clip->grade);
      EXPECT_EQ(*clip->grade, g) << "the old grade is replaced whole";
    }
  }
  // A source without a grade puts the neutral grade on its targets.
  ASSERT_FALSE(
      is_error(call(host, "grade_apply", {{"from_clip_id", id_of(bare)}, {"clip_ids", {from}}})));
  // (the model keeps a neutral grade as none)
  EXPECT_FALSE(project_of(host).timeline.clips[0].grade.has_value());
}

// Sends HOME and both XDG folders into a temporary folder, so exports and saved looks are written
// there and not among the user's own files. Tests that use it can then check exact paths and begin
// with no saved looks.
class ColourFiles : public ::testing::Test {
 protected:
  // `dir_` is declared first and is therefore built before this runs and destroyed after `env_`.
  // QM_LOOKS is removed because it would override the data folder, and the default place is one of
  // the things tested.
  ColourFiles() : env_({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QM_LOOKS"}) {
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::unsetenv("QM_LOOKS");
  }
  // Where an export lands when it is given no path or a relative one. It is worked out from the
  // temporary HOME, so it isn't created here.
  fs::path exports() const { return dir_.path() / "Videos" / "Quillmont" / "Exports"; }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

TEST_F(ColourFiles, GradeExportLutNamesWritesAndRefuses) {
  // Three labels for the naming rules. The slash in the first can't stand in a file name and
  // becomes a dash. The second has two quotes and a tab, which break both a file name and a quoted
  // title. The third is only spaces and so gives no name at all.
  Clip labelled = tools_support::clip_at(0, s);
  labelled.label = "My Look/2";
  Clip quoted = tools_support::clip_at(s, s);
  quoted.label = "Say \"hi\"\tnow";
  Clip blank = tools_support::clip_at(2 * s, s);
  blank.label = "   ";
  ColorGrade g;
  g.contrast = 30;
  g.warmth = -20;
  blank.grade = g;
  qm_mcp::MemoryHost host(tools_support::project_with({labelled, quoted, blank}));

  struct Case {
    json args;
    std::string expected;  // the file written, or the error
    bool fails = false;
  };
  // A null path is the same as none, and a relative path is taken from the exports folder, with
  // the missing "looks" folder made on the way. The first two clips have no grade and can be
  // exported all the same.
  const std::vector<Case> cases{
      {{{"clip_id", id_of(labelled)}}, (exports() / "My Look-2.cube").string()},
      {{{"clip_id", id_of(blank)}}, (exports() / "Grade.cube").string()},
      {{{"clip_id", id_of(quoted)}, {"path", "looks/a.cube"}},
       (exports() / "looks" / "a.cube").string()},
      {{{"clip_id", id_of(quoted)}, {"path", nullptr}}, (exports() / "Say -hi--now.cube").string()},
      {{{"clip_id", id_of(quoted)}, {"path", 12}},
       "grade_export_lut: path: invalid type: integer `12`, expected a string",
       true},
      {{{"clip_id", id_of(labelled)}, {"path", "look.png"}},
       "can't write to look.png: the file must end in .cube",
       true},
  };
  for (const Case& c : cases) {
    const json result = call(host, "grade_export_lut", c.args);
    if (c.fails) {
      EXPECT_EQ(error_of(result), c.expected) << c.args.dump();
      continue;
    }
    ASSERT_FALSE(is_error(result)) << first_text(result);
    // The answer gives the full path even when a relative one was sent, and 33 is the number of
    // steps along each side of the table.
    EXPECT_EQ(first_json(result), json({{"path", c.expected}, {"size", 33}}));
    EXPECT_TRUE(fs::is_regular_file(c.expected)) << c.expected;
  }
  const std::string cube = read_text(exports() / "Say -hi--now.cube");
  // File name and title treat the same label differently: the name swaps each bad character for a
  // dash ("Say -hi--now"), while the title drops them ("Say hinow").
  EXPECT_TRUE(cube.starts_with("TITLE \"Say hinow\"\nLUT_3D_SIZE 33\n")) << cube.substr(0, 60);
  // Two heading lines and one line for each of the 33 × 33 × 33 = 35,937 entries make 35,939
  // newlines, so the last line is ended too.
  EXPECT_EQ(std::ranges::count(cube, '\n'), 2 + 33 * 33 * 33);
  EXPECT_TRUE(read_text(exports() / "Grade.cube").starts_with("TITLE \"   \"\n") == false);
  // The blank label falls back to "Grade" inside the file as well as in its name.
  EXPECT_TRUE(read_text(exports() / "Grade.cube").starts_with("TITLE \"Grade\"\n"));
  // Exporting only reads the project, so not one of these calls may leave an undo step.
  EXPECT_TRUE(undo_steps(host).empty());
}

// ---- saved looks ----

TEST_F(ColourFiles, SavedLooksStoreNamesFilesAndOrder) {
  // This is the data folder the fixture set, not the looks folder itself; `folder` below is the
  // one the looks are stored in.
  const fs::path looks = dir_.path() / "data";
  Clip warm = tools_support::clip_at(0, s);
  ColorGrade g;
  g.warmth = 35;
  warm.grade = g;
  // Has no grade. It is saved under a name first and then replaced, to show that a look can be
  // made from an ungraded clip.
  const Clip plain = tools_support::clip_at(s, s);
  qm_mcp::MemoryHost host(tools_support::project_with({warm, plain}));
  // The name is passed as JSON so that the refusals can send a number where a string belongs.
  const auto save = [&](const json& name, const Clip& from) {
    return call(host, "looks", {{"action", "save"}, {"name", name}, {"clip_id", id_of(from)}});
  };
  // Asks the tool afresh each time, so it shows what can be read from the folder at that moment.
  const auto names = [&] {
    std::vector<std::string> out;
    const json list = first_json(call(host, "looks", {{"action", "list"}}));
    for (const json& l : list["looks"]) out.push_back(l["name"]);
    return out;
  };

  // Listing doesn't make the folder; the default folder sits in the data folder.
  EXPECT_TRUE(names().empty());
  // Must be checked while QM_LOOKS is unset, since that variable takes the place of the data
  // folder.
  EXPECT_EQ(color::looks_dir(), qm_core::folders::data_dir() / "looks");
  EXPECT_TRUE(color::looks_dir().string().starts_with(looks.string()));
  const fs::path folder = color::looks_dir();
  EXPECT_FALSE(fs::exists(folder));

  // The name is trimmed before it is stored, and the reply to a save is the full list of looks
  // after it, not just the new one.
  const json saved = first_json(save("  Warm  ", warm));
  EXPECT_EQ(saved, json({{"looks", {{{"name", "Warm"}, {"grade", qm_core::rec::to_tree(g)}}}}}));
  // The file is compared byte for byte, with no newline at its end. The grade is one level deep in
  // it, so its own pretty text needs two more spaces after each line break; the function builds
  // that from the same writer the product code uses.
  EXPECT_EQ(
      read_text(folder / "warm.json"), "{\n  \"name\": \"Warm\",\n  \"grade\": " + [&] {
        std::string inner = qm_core::rec::to_text(g, qm_core::rec::Style::pretty);
        std::string out;
        for (char c : inner) {
          out += c;
          if (c == '\n') out += "  ";
        }
        return out;
      }() + "\n}");
  // The same slug replaces; the newest name stands.
  ASSERT_FALSE(is_error(save("Warm Film", plain)));
  // "Warm Film" and "WARM-FILM" both become the file name warm-film, so the second save writes
  // over the first and the list shows one entry for them.
  ASSERT_FALSE(is_error(save("WARM-FILM", warm)));
  EXPECT_EQ(names(), (std::vector<std::string>{"Warm", "WARM-FILM"}));
  EXPECT_TRUE(fs::exists(folder / "warm-film.json"));

  struct Refusal {
    json name;
    std::string error;
  };
  // Each refusal has its own cause: nothing left after trimming, a wrong type, no character that
  // can go into a file name, and one character over the limit of 60.
  const std::vector<Refusal> refusals{
      {"   ", "name is required"},
      {3, "looks: name: invalid type: integer `3`, expected a string"},
      {"***", "that name has no letters or digits"},
      {std::string(61, 'a'), "give the look a name (up to 60 characters)"},
  };
  for (const Refusal& r : refusals)
    EXPECT_EQ(error_of(save(r.name, warm)), r.error) << r.name.dump();
  // Sixty characters but 120 bytes in UTF-8. Being accepted shows that the limit counts
  // characters, and having a path shows that an accented letter is enough to make a file name.
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "é";
  EXPECT_FALSE(is_error(save(sixty, warm)));
  EXPECT_TRUE(fs::exists(*color::look_path(sixty)));

  // Files the store didn't write, or can't read, are invisible; names sort without case.
  std::ofstream(folder / "broken.json") << "{\"name\": \"Broken\"";
  // The name appears twice in the object. A lenient parser would keep one of them; here the whole
  // file is passed over.
  std::ofstream(folder / "twice.json") << R"({"name": "Twice", "name": "Again", "grade": {}})";
  // The ending is compared with its case, so .JSON isn't seen as a look.
  std::ofstream(folder / "cold.JSON") << R"({"name": "Cold", "grade": {}})";
  // Valid, but stored under a name that "Blue" wouldn't produce. It is listed, and the delete
  // further down can't find it.
  std::ofstream(folder / "other.json") << R"({"name": "Blue", "grade": {}})";
  // Fields in another order and a field the store doesn't know are both accepted.
  std::ofstream(folder / "b.json") << R"({"grade": {}, "name": "b", "extra": 1})";
  std::ofstream(folder / "a.json") << "{\"name\": \"A\", \"grade\": {}}";
  // The byte 0xFF can't occur in UTF-8, so the name couldn't be sent back in a JSON answer and the
  // file is left out.
  std::ofstream(folder / "bad.json") << std::string("{\"name\": \"\xff\", \"grade\": {}}");
  // A folder whose name ends in .json must be skipped rather than opened as a file.
  fs::create_directories(folder / "x.json");
  // Sorted as if in lower case, "b" comes before "blue" and "warm" before "warm-film". The name of
  // accented letters goes last, as its first byte is above those of ASCII letters.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "b", "Blue", "Warm", "WARM-FILM", sixty}));

  // Finding a look folds ASCII case only (so "warm film" doesn't find "WARM-FILM", though both
  // have one file); a hand-renamed file can't be deleted by its name.
  EXPECT_EQ(error_of(call(host, "looks", {{"action", "delete"}, {"name", "warm film"}})),
            R"(no saved look called "warm film")");
  // The look is in the list, but deleting goes through the file its name would have, blue.json,
  // and that doesn't exist. The answer is the same as for a look nobody saved.
  EXPECT_EQ(error_of(call(host, "looks", {{"action", "delete"}, {"name", "Blue"}})),
            R"(no saved look called "Blue")");
  EXPECT_EQ(error_of(call(host, "looks", {{"action", "delete"}, {"name", "Never"}})),
            R"(no saved look called "Never")");
  // The three refused deletes removed nothing: the same six looks are still there.
  EXPECT_EQ(names().size(), 6u);
  // Trimmed and without regard to case this is "WARM-FILM", so it is found, unlike the form with a
  // space above. As with saving, the answer is the list that is left.
  const json after =
      first_json(call(host, "looks", {{"action", "delete"}, {"name", " warm-film "}}));
  EXPECT_EQ(after["looks"].size(), 5u);
  EXPECT_FALSE(fs::exists(folder / "warm-film.json"));

  // The action is compared exactly, so a capital letter is enough to miss, and null is treated as
  // an unknown word. Only a value of another type gets the message about types.
  for (const json& action : {json("List"), json(nullptr)})
    EXPECT_EQ(error_of(call(host, "looks", {{"action", action}})),
              R"(action is "list", "save", "apply" or "delete")");
  EXPECT_EQ(error_of(call(host, "looks", {{"action", 1}})),
            "looks: action: invalid type: integer `1`, expected a string");

  // QM_LOOKS, even empty, is the folder as given.
  ::setenv("QM_LOOKS", "", 1);
  EXPECT_EQ(color::looks_dir(), fs::path());
  ::setenv("QM_LOOKS", (dir_.path() / "elsewhere").c_str(), 1);
  // The folder is looked up again on each call, so a change of the variable takes effect at once,
  // here to a folder that doesn't exist.
  EXPECT_TRUE(names().empty());
}

TEST_F(ColourFiles, ApplyingALookIsOneStepOverTheChosenClips) {
  ::setenv("QM_LOOKS", (dir_.path() / "looks").c_str(), 1);
  // The source of the look is one of the clips on the timeline, and it keeps its own grade, so the
  // loop at the end can ask the same of all four clips.
  Clip warm = tools_support::clip_at(0, s);
  ColorGrade g;
  g.warmth = 35;
  g.vibrance = 10;
  warm.grade = g;
  Clip a = tools_support::clip_at(s, s), b = tools_support::clip_at(2 * s, s),
       c = tools_support::clip_at(3 * s, s);
  // An existing grade on one target, with a slider the look doesn't set, to show that the look
  // replaces it whole.
  ColorGrade other;
  other.exposure = -10;
  c.grade = other;
  qm_mcp::MemoryHost host(tools_support::project_with({warm, a, b, c}));
  ASSERT_FALSE(is_error(
      call(host, "looks", {{"action", "save"}, {"name", "Warm"}, {"clip_id", id_of(warm)}})));
  EXPECT_EQ(error_of(call(host, "looks",
                          {{"action", "apply"}, {"name", "Cool"}, {"clip_ids", {id_of(a)}}})),
            R"(no saved look called "Cool")");
  // The name is found despite its capitals, so the refusal is about the clips. An empty list
  // doesn't mean "all clips".
  EXPECT_EQ(error_of(call(host, "looks",
                          {{"action", "apply"}, {"name", "WARM"}, {"clip_ids", json::array()}})),
            "none of those clips are in the project");
  const json applied =
      call(host, "looks",
           {{"action", "apply"}, {"name", "WARM"}, {"clip_ids", {id_of(c), id_of(a), id_of(b)}}});
  ASSERT_FALSE(is_error(applied)) << first_text(applied);
  // The answer gives the name as it was saved, "Warm", and not as it was typed in the call.
  EXPECT_EQ(first_json(applied), json({{"clips", 3}, {"look", "Warm"}}));
  const auto steps = undo_steps(host);
  // Three clips changed in one step. Saving the look and the two refused calls before it added
  // nothing to the history.
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].label, "Apply look");
  for (const Clip& x : project_of(host).timeline.clips) {
    ASSERT_TRUE(x.grade);
    EXPECT_EQ(*x.grade, g);
  }
}

// ---- automatic colour and matching, measured against ffmpeg ----

class ColourFootage : public ColourFiles {
 protected:
  // The clip's grade written as a .cube by the tool itself.
  fs::path exported(qm_mcp::ToolHost& host, const Clip& clip, const std::string& name) {
    // Uses the tool's own export so that ffmpeg judges the very table a user would get. The name
    // is relative and lands in the exports folder; the returned path is the one the tool reports.
    const json done =
        call(host, "grade_export_lut", {{"clip_id", id_of(clip)}, {"path", name + ".cube"}});
    EXPECT_FALSE(is_error(done)) << first_text(done);
    return first_json(done)["path"].get<std::string>();
  }
  // The reference points into the project, so the project must outlive it, or the needed part must
  // be copied within the same statement. The clip has to be in the timeline, because the lookup's
  // result is used without a check.
  static const Clip& clip_in(const Project& p, const Clip& c) {
    return *p.timeline.find_clip(c.id);
  }
};

TEST_F(ColourFootage, AutoColourBringsADimPictureToFullRangeAndKeepsTheRestOfTheGrade) {
  // testsrc2 with every channel squeezed into its lower half.
  const fs::path dim = footage(dir_.path(), "dim", kStillPattern,
                               std::string(kHold) + ",colorlevels=romax=0.5:gomax=0.5:bomax=0.5");
  Project p = tools_support::project_with();
  const auto m = media_of(dim);
  Clip video = media_clip(p, m, 0, 2 * s);
  // Exposure is a slider that automatic colour sets, so the 20 should go. The look and the curve
  // are not, so they must come through unchanged.
  ColorGrade kept;
  kept.exposure = 20;
  kept.look = "film";
  kept.curves = qm_core::model::clip::ColorCurves{};
  kept.curves->master = {{0, 0.05f}, {1, 1}};
  video.grade = kept;
  const Clip title = text_clip(0, s);
  p.timeline.clips = {title, video};
  qm_mcp::MemoryHost host(p);
  // ffmpeg's brightest level of the picture (its white areas are large, so the top 0.5 % of
  // the samples sit there too).
  const auto before = signalstats(dim);
  // White at half strength is about 127 of 255, so this confirms that the footage is as dim as the
  // calculation below supposes.
  EXPECT_LT(before.at("YMAX"), 130);

  // The video's id is sent twice here and once in the real call, and the two answers must still be
  // equal, so a repeated id is measured and reported once.
  const json dry =
      call(host, "color_auto",
           {{"clip_ids", {id_of(video), id_of(title), id_of(video)}}, {"dry_run", true}});
  ASSERT_FALSE(is_error(dry)) << first_text(dry);
  EXPECT_TRUE(undo_steps(host).empty()) << "a dry run changes nothing";
  // Text that says "true" is refused rather than read as a boolean; guessing wrongly would change
  // the project of someone who asked for a trial.
  EXPECT_EQ(error_of(call(host, "color_auto",
                          {{"clip_ids", {id_of(video), id_of(title)}}, {"dry_run", "true"}})),
            "color_auto: dry_run: invalid type: string \"true\", expected a boolean");
  EXPECT_TRUE(undo_steps(host).empty());
  const json answer = first_json(
      call(host, "color_auto", {{"clip_ids", {id_of(video), id_of(title)}}, {"dry_run", false}}));
  // A dry run has to give the same figures as the call that applies them, or it would be no
  // preview.
  EXPECT_EQ(answer, first_json(dry));
  ASSERT_EQ(undo_steps(host).size(), 1u);
  EXPECT_EQ(undo_steps(host)[0].label, "Auto colour");
  // A clip that can't be measured is reported with its reason and doesn't stop the others, as long
  // as at least one can be measured.
  EXPECT_EQ(answer["skipped"],
            json::array({{{"clip_id", id_of(title)},
                          {"why", "that clip has no picture of its own to look at"}}}));
  ASSERT_EQ(answer["clips"].size(), 1u);
  // With a peak of 127, brightness is about 0.498 and 0.94 / 0.498 is about 1.89. Its log2 is
  // about 0.92, times 50 gives an exposure near 46, where 50 would double the light. The old
  // exposure of 20 isn't added in: the figure is worked out from the ungraded picture.
  const json& set = answer["clips"][0];
  // The brightest parts go to 0.94 of white: exposure log2(0.94 / brightest) × 50.
  EXPECT_NEAR(set["exposure"].get<double>(), std::log2(0.94 / (before.at("YMAX") / 255.0)) * 50,
              3.0)
      << set.dump();
  // The values are whole numbers but are still written as floating point, so a client sees 46.0
  // and not an integer.
  EXPECT_TRUE(set["exposure"].is_number_float());
  for (const char* k : {"exposure", "blacks", "shadows", "highlights", "warmth", "tint"})
    EXPECT_EQ(set[k].get<double>(), std::round(set[k].get<double>())) << k;

  // A named copy, because `graded` refers into it.
  const Project now = project_of(host);
  const ColorGrade& graded = *clip_in(now, video).grade;
  EXPECT_EQ(graded.look, kept.look);
  EXPECT_EQ(graded.curves, kept.curves);
  EXPECT_EQ(graded.exposure, set["exposure"].get<float>());

  // The new exposure, written as a table and applied by ffmpeg, puts the brightest parts near
  // white (0.94 of it) where they sat at half before.
  Project exposure_only = now;
  // Only the two settings that place the ends of the range. The film look and the raised curve of
  // the full grade would move the peak as well, and the result could no longer be compared with
  // 0.94.
  ColorGrade just;
  just.exposure = graded.exposure;
  just.blacks = graded.blacks;
  for (Clip& c : exposure_only.timeline.clips)
    if (c.id == video.id) c.grade = just;
  // A second host holds the altered project, so the first one's history still has its single step
  // for the last check.
  qm_mcp::MemoryHost reading(exposure_only);
  const auto after = signalstats(dim, through_cube(exported(reading, video, "auto")));
  RecordProperty("ymax", fmt::format("{} -> {}", before.at("YMAX"), after.at("YMAX")));
  // The target is 0.94 × 255, about 240. The room of 8 levels covers rounding of the sliders, the
  // table and the video's own levels.
  EXPECT_NEAR(after.at("YMAX"), 0.94 * 255, 8);

  // Only pictureless clips: the first reason, and nothing applied.
  EXPECT_EQ(error_of(call(host, "color_auto", {{"clip_ids", {id_of(title)}}})),
            "that clip has no picture of its own to look at");
  // The tool insists on a list, while the lookup tested earlier simply finds nothing in a lone
  // string.
  EXPECT_EQ(
      error_of(call(host, "color_auto", {{"clip_ids", id_of(video)}})),
      "color_auto: clip_ids: invalid type: string \"" + id_of(video) + "\", expected an array");
  // Neither of the two refusals above changed the project.
  EXPECT_EQ(undo_steps(host).size(), 1u);
}

TEST_F(ColourFootage, MatchedCurvesBringATargetToItsReferenceAsFfmpegSeesIt) {
  // The same pattern, warm and bright against cool and dark.
  const fs::path warm = footage(dir_.path(), "warm", kStillPattern,
                                std::string(kHold) + ",colorchannelmixer=rr=1:gg=0.9:bb=0.7");
  const fs::path cool = footage(dir_.path(), "cool", kStillPattern,
                                std::string(kHold) + ",colorchannelmixer=rr=0.55:gg=0.7:bb=0.8");
  Project p = tools_support::project_with();
  const Clip reference = media_clip(p, media_of(warm), 0, 2 * s);
  // Both clips show the same pattern, so a perfect match exists and what is left over is due to
  // the method, not to different content.
  Clip target = media_clip(p, media_of(cool), 2 * s, 2 * s);
  // Gives the target curves beforehand: matching owns the red, green and blue ones and must
  // replace this red, but has to leave the master curve alone.
  ColorGrade master;
  master.curves = qm_core::model::clip::ColorCurves{};
  master.curves->master = {{0, 0}, {1, 1}};
  master.curves->red = {{0, 0.5f}, {1, 1}};
  target.grade = master;
  const Clip title = text_clip(4 * s, s);
  p.timeline.clips = {reference, target, title};
  qm_mcp::MemoryHost host(p);

  // The reference is taken out of the targets, and with nothing else chosen there is nothing to
  // do.
  EXPECT_EQ(error_of(call(host, "color_match",
                          {{"reference_id", id_of(reference)}, {"clip_ids", {id_of(reference)}}})),
            "choose at least one other clip to match to the reference");
  // A target without a picture is skipped, but a reference without one ends the call, since there
  // would be nothing to match to.
  EXPECT_EQ(error_of(call(host, "color_match",
                          {{"reference_id", id_of(title)}, {"clip_ids", {id_of(target)}}})),
            "that clip has no picture of its own to look at");
  EXPECT_EQ(error_of(call(host, "color_match", {{"clip_ids", {id_of(target)}}})),
            "reference_id is required");

  // An amount far over 100 is accepted rather than refused. The title among the targets is skipped
  // while the video is still matched.
  const json done = call(host, "color_match",
                         {{"reference_id", id_of(reference)},
                          {"clip_ids", {id_of(title), id_of(target)}},
                          {"amount", 250}});
  ASSERT_FALSE(is_error(done)) << first_text(done);
  EXPECT_EQ(first_json(done),
            json({{"matched", 1},
                  {"skipped",
                   {{{"clip_id", id_of(title)},
                     {"why", "that clip has no picture of its own to look at"}}}}}));
  ASSERT_EQ(undo_steps(host).size(), 1u);
  EXPECT_EQ(undo_steps(host)[0].label, "Match colour");
  // The project is a temporary that lives to the end of this statement, so the grade is copied out
  // here instead of being kept as a reference.
  const ColorGrade matched = *clip_in(project_of(host), target).grade;
  EXPECT_EQ(matched.curves->master, master.curves->master) << "the master curve stays";
  EXPECT_NE(matched.curves->red, master.curves->red) << "the old red curve is replaced";

  // ffmpeg's view: the target through its exported grade against the reference as it is.
  const auto ref = signalstats(warm);
  const auto before = signalstats(cool);
  // The exported table holds the whole new grade, the kept master curve included, so this is the
  // picture a viewer would get.
  const auto after = signalstats(cool, through_cube(exported(host, target, "matched")));
  for (const char* k : {"YAVG", "UAVG", "VAVG"}) {
    RecordProperty(k, fmt::format("reference {:.1f}, target {:.1f} -> {:.1f}", ref.at(k),
                                  before.at(k), after.at(k)));
    // The distance left may be a quarter of what it was, plus 1.5 levels. If brightness was 40
    // levels apart, 11.5 may remain. The fixed part is for averages that were close to begin with,
    // where a quarter would be less than rounding.
    EXPECT_LT(std::fabs(after.at(k) - ref.at(k)), 0.25 * std::fabs(before.at(k) - ref.at(k)) + 1.5)
        << k;
  }

  // Amount 0 lays every point on the identity: the three curves come back empty.
  ASSERT_FALSE(is_error(
      call(host, "color_match",
           {{"reference_id", id_of(reference)}, {"clip_ids", {id_of(target)}}, {"amount", 0}})));
  // The curves exist but hold no points. Empty is how an unchanged channel is stored, so a second
  // match with amount 0 also clears what the first one set.
  const ColorGrade zero = *clip_in(project_of(host), target).grade;
  EXPECT_TRUE(zero.curves->red.empty() && zero.curves->green.empty() && zero.curves->blue.empty());
}

TEST_F(ColourFootage, MeasuringSamplesAnEvenGridAndCountsLayersOnlyWhenAsked) {
  // About 20,000 samples a frame whatever the size: 1920 × 1080 gives step 11 (98 rows of 175),
  // 3840 × 2160 step 21 (103 of 183), 100 × 100 every pixel.
  struct Size {
    int width, height;
    // Grid points in one frame. The counts fit a grid that starts half a step in: for 1080 rows
    // and step 11, rows 5, 16, 27 and so on make 98, while starting at 0 would make 99.
    std::uint64_t per_frame;
  };
  for (const Size& size :
       {Size{1920, 1080, 17150}, Size{3840, 2160, 18849}, Size{100, 100, 10000}}) {
    const fs::path file = dir_.path() / fmt::format("grid{}.mkv", size.width);
    // Half a second at 10 frames a second is five frames, enough to take several moments from. The
    // flat grey doesn't matter here, only how many samples are counted.
    run_ok({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
            fmt::format("color=c=0x808080:s={}x{}:r=10:d=0.5", size.width, size.height), "-vf",
            "format=yuv420p", "-c:v", "ffv1", "-y", file.native()});
    Project p = tools_support::project_with();
    // The media entry says 320 × 180 for all three files, yet the expected counts differ, so the
    // step has to follow the size of the decoded frame.
    const Clip clip = media_clip(p, media_of(file), 0, 500'000);
    p.timeline.clips = {clip};
    // Measures through a neutral grade. The last argument says whether colour layers over the clip
    // are applied to the samples as well.
    const auto stats = color::measure_clip(p, clip, color::prepare_with_lut(ColorGrade{}),
                                           color::grade_pixel, false);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    // Three frames are sampled from the clip, so 1920 × 1080 gives 3 × 17,150 = 51,450 samples.
    EXPECT_EQ(stats->samples, 3 * size.per_frame) << size.width;
  }

  // A colour layer that takes the colour out: counted for matching, not for the clip's own look.
  const fs::path warm = footage(dir_.path(), "warm", kStillPattern,
                                std::string(kHold) + ",colorchannelmixer=rr=1:gg=0.8:bb=0.5");
  Project p = tools_support::project_with();
  const Clip clip = media_clip(p, media_of(warm), 0, 2 * s);
  // Covers the clip from end to end, so it applies at whichever moments are sampled.
  Clip layer = colour_layer(0, 2 * s);
  ColorGrade grey;
  grey.saturation = -100;
  layer.grade = grey;
  p.timeline.clips = {clip, layer};
  const auto grade = color::prepare_with_lut(ColorGrade{});
  // The same clip and grade measured twice; only the flag differs, so any difference between the
  // results comes from the layer.
  const auto own = color::measure_clip(p, clip, grade, color::grade_pixel, false);
  const auto seen = color::measure_clip(p, clip, grade, color::grade_pixel, true);
  ASSERT_TRUE(own && seen);
  // The average level of one channel from its histogram, on a scale of 0 to 1: if all samples were
  // in bin 128 it would be 128 / 255, about 0.50. There must be at least one sample, as the sum is
  // divided by their number.
  const auto mean = [](const color::ColorStats& st, std::size_t c) {
    double sum = 0;
    for (std::size_t i = 0; i < 256; ++i) sum += static_cast<double>(i) * st.hist[c][i];
    return sum / static_cast<double>(st.samples) / 255.0;
  };
  EXPECT_GT(mean(*own, 0) - mean(*own, 2), 0.15) << "red above blue on its own";
  // With the saturation gone the three channels carry the same value, so red and blue must agree
  // almost exactly.
  EXPECT_LT(std::fabs(mean(*seen, 0) - mean(*seen, 2)), 0.02) << "grey under the layer";

  // Nothing to decode, or no media at all.
  const Clip text = text_clip(0, s);
  EXPECT_EQ(color::measure_clip(p, text, grade, color::grade_pixel, false).error(),
            "that clip has no picture of its own to look at");
  Project missing = p;
  // The clip finds its media by id in the project it is given, so changing the path in this copy
  // is enough and the same `clip` can be used.
  missing.media[0].path = (dir_.path() / "gone.mkv").native();
  EXPECT_FALSE(color::measure_clip(missing, clip, grade, color::grade_pixel, false).has_value());
}

// ---- numbers ----

TEST(ColourStats, AutomaticGradeFromHistograms) {
  // Builds a picture as a ramp of 1000 evenly spaced greys from `lo` to `hi`, with `tint` added
  // per channel. A test can so set the dark end, the light end and a cast independently.
  const auto stats_of = [](float lo, float hi, color::Rgb tint) {
    color::ColorStats st;
    for (int i = 0; i < 1000; ++i) {
      // Dividing by 999 makes the last of the 1000 samples fall exactly on `hi`.
      const float v = lo + (hi - lo) * static_cast<float>(i) / 999.0f;
      st.add_sample({v + tint[0], v + tint[1], v + tint[2]});
    }
    return st;
  };
  // A full-range neutral picture needs nothing.
  EXPECT_EQ(stats_of(0.0f, 0.94f, {0, 0, 0}).auto_grade(),
            (std::array<float, 6>{0, 0, 0, 0, 0, 0}));
  // Half the range: twice the light, exposure log2(1.88) × 50 with hi at bin 119 of 255.
  const auto dim = stats_of(0.0f, 0.47f, {0, 0, 0}).auto_grade();
  // 0.94 over 119 / 255 is about 2.014, and 50 times its log2 is about 50.51. The narrow tolerance
  // shows that this function keeps the fraction; rounding to whole sliders is done separately by
  // `rounded`. Position 0 is exposure, 1 blacks and 4 warmth.
  EXPECT_NEAR(dim[0], std::log2(0.94 / (119.0 / 255.0)) * 50, 0.01);
  // A lifted black point is pulled down: lo about 0.104 → E about 0.084.
  const auto lifted = stats_of(0.1f, 0.94f, {0, 0, 0}).auto_grade();
  // The sign is what counts: a lifted dark end needs negative blacks. A range is given because the
  // exact slider depends on the bin the dark end falls into.
  EXPECT_GT(lifted[1], -90.0f);
  EXPECT_LT(lifted[1], -75.0f);
  // The light end is already at 0.94, so lowering the blacks mustn't bring in an exposure change.
  EXPECT_EQ(lifted[0], 0.0f);
  // A blue cast in the mid-tones warms the picture; a red one cools it.
  EXPECT_GT(stats_of(0.0f, 0.94f, {-0.03f, 0, 0.03f}).auto_grade()[4], 20.0f);
  EXPECT_LT(stats_of(0.0f, 0.94f, {0.03f, 0, -0.03f}).auto_grade()[4], -20.0f);
  // With no samples there is neither a dark nor a light end, and the answer is to change nothing.
  EXPECT_EQ(color::ColorStats{}.auto_grade(), (std::array<float, 6>{0, 0, 0, 0, 0, 0}));
  // Whole numbers round halves away from zero.
  EXPECT_EQ(color::rounded(12.5f), 13.0f);
  // Adding a half and rounding down would give -12 here, so the two directions are tested
  // separately to keep the sliders symmetrical.
  EXPECT_EQ(color::rounded(-12.5f), -13.0f);
}

TEST(ColourStats, WhiteBalanceShiftAndMatchCurves) {
  const qm_core::logic::grade_bake::GradeSliders neutral{};
  // Equal channels are already neutral, so nothing has to move.
  EXPECT_EQ(color::white_balance_shift({0.5f, 0.5f, 0.5f}, neutral), (std::array<float, 2>{0, 0}));
  // The point is red by 0.1 above green and short of blue by 0.1. Warmth comes to -125, so this
  // function doesn't hold its result to 100; a caller that stores it as a slider has to see to the
  // range.
  const auto warm = color::white_balance_shift({0.6f, 0.5f, 0.4f}, neutral);
  EXPECT_NEAR(warm[0], -125.0f, 0.01f);  // cooler
  // 625 × -0.1 is -62.5 and 375 × 0.1 is 37.5, which makes a tint of -25.
  EXPECT_NEAR(warm[1], 625 * -0.1f + 375 * 0.1f, 0.01f);

  // The same ramp at half and at full strength, so the right curve is known beforehand: double the
  // input until it reaches 1.
  color::ColorStats dark, bright;
  for (int i = 0; i < 256; ++i) {
    const float v = static_cast<float>(i) / 255.0f;
    dark.add_sample({v * 0.5f, v * 0.5f, v * 0.5f});
    bright.add_sample({v, v, v});
  }
  // A picture matched to itself needs no change, and the curves come back without points instead
  // of as a straight line. The same holds below for amount 0.
  for (const auto& curve : color::match_curves(dark, dark, 0.85f)) EXPECT_TRUE(curve.empty());
  for (const auto& curve : color::match_curves(dark, bright, 0.0f)) EXPECT_TRUE(curve.empty());
  const auto full = color::match_curves(dark, bright, 2.5f);  // held to 1
  for (const auto& curve : full) {
    ASSERT_EQ(curve.size(), 7u);
    // A point at 0.25 must come out near 0.5, and those from 0.5 up stay at 1. If the amount of
    // 2.5 weren't held to 1, the points would overshoot this line.
    for (const auto& p : curve) EXPECT_NEAR(p.y, std::min(2 * p.x, 1.0f), 0.01f);
    // A curve that fell anywhere would turn light tones darker than their neighbours, so the
    // points may stay level but never go down.
    for (std::size_t i = 1; i < curve.size(); ++i) EXPECT_GE(curve[i].y, curve[i - 1].y);
  }
}

TEST(ColourStats, ScopeIssuesInWords) {
  // Fills in just what the wording depends on. The black point is fixed at 10 and the white point
  // follows from the contrast, so a contrast of 30 reads as "black point 10, white point 40".
  const auto frame = [](float high, float low, float red, float contrast, float peak,
                        float median) {
    qm_mcp::findings::ScopeStats st;
    st.clipped_high = high;
    st.clipped_low = low;
    st.channel_clipped_high = {red, 0, 0};
    st.contrast = contrast;
    st.black_point = 10;
    st.white_point = 10 + contrast;
    st.saturation_peak = peak;
    st.median = median;
    return st;
  };
  // The first frame is harmless on its own. The second has the burnt highlights, crushed shadows,
  // clipped red and strong colours; the third has the lowest contrast. Highlights are tied at 4.25
  // in the last two, to settle which moment gets named.
  const std::vector<color::TimedScope> frames{{1.5, frame(0.5, 0, 0.5, 80, 40, 30)},
                                              {3.0, frame(4.25, 2.5, 9.0, 40, 90, 55)},
                                              {4.5, frame(4.25, 0, 0, 30, 20, 45)}};
  // One sentence per kind of problem, about its worst frame; the tie goes to the earlier one, 3.00
  // s. The share for a single channel leaves out what clips in general: 9.0 - 4.25 = 4.75. Both
  // 4.25 and 4.75 lie exactly between two decimals and go to the even one, hence 4.2 and 4.8.
  EXPECT_EQ(
      color::scope_issues(frames),
      (std::vector<std::string>{
          "Highlights are burnt out: 4.2% of the frame at 3.00 s. Lower Highlights, Whites or "
          "Exposure.",
          "Shadows are crushed: 2.5% of the frame at 3.00 s. Raise Shadows or Blacks.",
          "One colour channel clips on its own: 4.8% of the frame at 3.00 s. Lower Saturation or "
          "that colour.",
          "The picture is flat at 4.50 s: its tones only span 30 of 100 (black point 10, white "
          "point 40). "
          "Add Contrast, or lower Blacks and raise Whites.",
          "Colours are very strong at 3.00 s (peak 90 of 100): they may look harsh or clip.",
          "Brightness is uneven across these frames: the median goes from 30 to 55. Shots meant to "
          "match need their Exposure evened out."}));
  // Half a percent of clipping is let pass, and unevenness needs more than one frame to compare.
  EXPECT_TRUE(color::scope_issues({frames.data(), 1}).size() == 0);
  EXPECT_TRUE(color::scope_issues({}).empty());
  // A picture of no size gives zeros and still has its 16 histogram columns, so the answer keeps
  // its shape and nothing is divided by a pixel count of 0.
  const auto empty = color::scope_frame({}, 0, 0);
  EXPECT_EQ(empty.mean, 0.0f);
  EXPECT_EQ(empty.histogram.size(), 16u);
}

// ---- scope moments ----

class ColourPictures : public ::testing::Test {
 protected:
  // A still picture made by ffmpeg, as the host's renderer would answer.
  std::vector<std::uint8_t> jpeg(const std::string& source, const std::string& name) {
    // Quality 2 is close to the best ffmpeg's JPEG encoder offers, which keeps flat colours within
    // a few levels of what was asked. A second call with the same name replaces the file, but the
    // bytes returned earlier stay as they were.
    const fs::path file = dir_.path() / (name + ".jpg");
    run_ok({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v", "1", "-q:v", "2",
            "-y", file.native()});
    return read_bytes(file);
  }
  qm_mcp_test::TempDir dir_;
};

TEST_F(ColourPictures, ScopeMomentsComeFromTheArgumentsTheClipOrTheVideo) {
  // Three clips end to end: 0 to 4 s, 4 to 7 s and 7 to 10 s, so the video is ten seconds long.
  Clip a = tools_support::clip_at(0, 4 * s), b = tools_support::clip_at(4 * s, 3 * s),
       c = tools_support::clip_at(7 * s, 3 * s);
  qm_mcp::MemoryHost host(tools_support::project_with({a, b, c}));
  // Filled by the renderer below. It shows the moments that were really drawn, in order, rather
  // than those the answer claims.
  std::vector<std::int64_t> asked;
  const auto picture = jpeg("color=c=0x808080:s=64x36", "grey");
  // Stands in for the renderer and answers with the same grey at any moment. It holds references
  // to `asked` and `picture`, so both must live as long as the host is being called.
  host.options().render_frame =
      [&](Time at, std::uint32_t width) -> std::expected<qm_mcp::Picture, std::string> {
    EXPECT_EQ(width, 384u);
    asked.push_back(at.us);
    return picture;
  };
  struct Case {
    json args;
    std::vector<std::int64_t> moments;
    std::string error;
  };
  // Fifteen moments are sent but only the first twelve are expected back, as a call draws at most
  // twelve frames.
  std::vector<std::int64_t> fifteen_us;
  json fifteen = json::array();
  for (int i = 0; i < 15; ++i) {
    fifteen.push_back(i * 100'000);
    if (i < 12) fifteen_us.push_back(i * 100'000);
  }
  // Moments are the middles of equal slices. The whole video in five gives 1, 3, 5, 7 and 9 s; the
  // clip from 4 to 7 s in two gives 4.75 and 6.25. A count of 1 is raised to 2, and -3 counts as
  // not given. Times in seconds and microseconds are put together and sorted. The very end, 10.0
  // s, is still allowed, but one microsecond past it isn't.
  const std::vector<Case> cases{
      {json::object(), {1 * s, 3 * s, 5 * s, 7 * s, 9 * s}, ""},
      {{{"clip_id", id_of(b)}, {"samples", 2}}, {4'750'000, 6'250'000}, ""},
      {{{"clip_id", id_of(b)}}, {4'500'000, 5'500'000, 6'500'000}, ""},
      {{{"samples", 1}}, {2'500'000, 7'500'000}, ""},
      {{{"samples", -3}}, {1 * s, 3 * s, 5 * s, 7 * s, 9 * s}, ""},
      {{{"times", {1.5}}, {"times_us", {500'000}}}, {500'000, 1'500'000}, ""},
      {{{"times", {10.0}}}, {10 * s}, ""},
      {{{"times_us", fifteen}}, fifteen_us, ""},
      {{{"times", nullptr}, {"clip_id", id_of(c)}, {"samples", 2}}, {7'750'000, 9'250'000}, ""},
      {{{"times", {"2"}}, {"clip_id", id_of(c)}},
       {},
       "scope_read: times[0]: invalid type: string \"2\", expected a number"},
      {{{"times", {10.000001}}},
       {},
       "10.00 s is outside the video, which is 10.0 s long. `times` is "
       "in seconds, `times_us` in microseconds."},
      {{{"times_us", {-1}}},
       {},
       "-0.00 s is outside the video, which is 10.0 s long. `times` is in "
       "seconds, `times_us` in microseconds."},
      {{{"clip_id", nullptr}}, {}, "clip_id is required"},
  };
  for (const Case& k : cases) {
    // The list is shared by the cases, so it has to be emptied before each call.
    asked.clear();
    const json result = call(host, "scope_read", k.args);
    if (!k.error.empty()) {
      EXPECT_EQ(error_of(result), k.error) << k.args.dump();
      continue;
    }
    ASSERT_FALSE(is_error(result)) << first_text(result);
    EXPECT_EQ(asked, k.moments) << k.args.dump();
    const json answer = first_json(result);
    ASSERT_EQ(answer["frames"].size(), k.moments.size());
    // The first moment is the earliest one, which in the case with both kinds of times was given
    // in microseconds.
    EXPECT_EQ(answer["frames"][0]["time_us"], k.moments[0]);
    EXPECT_EQ(
        answer["scale"],
        "levels 0-100 (black to white); shares and clipping in percent of the frame's pixels");
  }
  // The time in seconds is rounded to two decimals for reading, 1.255 to 1.26, whereas `time_us`
  // is there for exact use. Grey has no hue, so the cast is null and not 0, which would mean red.
  const json one = first_json(call(host, "scope_read", {{"times", {1.255}}}));
  EXPECT_EQ(one["frames"][0]["time"], 1.26);
  EXPECT_EQ(one["frames"][0]["cast_hue"], nullptr);
  // An open project with no clips has nothing to draw, and that is told apart from having no
  // project.
  qm_mcp::MemoryHost empty(tools_support::project_with());
  EXPECT_EQ(error_of(call(empty, "scope_read", json::object())),
            "the timeline is empty: there is no picture to measure");
}

// ---- white balance and colour keys from a point (pictures from the host) ----

TEST_F(ColourPictures, PointToolsReadTheirArgumentsAndRefuseBadPoints) {
  Project p = tools_support::project_with();
  const auto m = media_of("/nowhere/a.mkv");
  // On screen from 1 to 3 s, inside the title's 0 to 4 s, so there are moments at which the
  // project has a picture but this clip doesn't.
  Clip video = media_clip(p, m, s, 2 * s);
  Clip title = text_clip(0, 4 * s);
  p.timeline.clips = {video, title};
  qm_mcp::MemoryHost host(p);
  // Captured by reference and exchanged between the calls below, so one renderer can answer with
  // different pictures.
  std::vector<std::uint8_t> picture;
  host.options().render_frame =
      [&](Time, std::uint32_t width) -> std::expected<qm_mcp::Picture, std::string> {
    // Points are read from a frame 640 wide, larger than the 384 used for the scopes.
    EXPECT_EQ(width, 640u);
    return picture;
  };
  const std::string v = id_of(video);
  struct Case {
    const char* tool;
    json args;
    std::string error;
  };
  // A time must be a whole number that fits a signed 64-bit value: 1.5e6 is floating point and the
  // largest unsigned value doesn't fit, so both count as missing. For x and y an integer such as 1
  // is fine, but a string isn't. The clip's start belongs to it and its end doesn't, so both 3 s
  // and one microsecond before 1 s are outside.
  const std::vector<Case> argument_cases{
      {"color_white_balance", {{"x", 0.5}, {"y", 0.5}, {"time_us", s}}, "clip_id is required"},
      {"color_white_balance", {{"clip_id", v}, {"y", 0.5}, {"time_us", s}}, "x is required"},
      {"color_white_balance",
       {{"clip_id", v}, {"x", 1}, {"y", "0.5"}, {"time_us", s}},
       "color_white_balance: y: invalid type: string \"0.5\", expected a number"},
      {"color_white_balance",
       {{"clip_id", v}, {"x", 1}, {"y", 0}, {"time_us", 1.5e6}},
       "time_us is required"},
      {"color_key_pick",
       {{"clip_id", v}, {"x", 1}, {"y", 0}, {"time_us", 18446744073709551615u}},
       "time_us is required"},
      {"color_key_pick",
       {{"clip_id", id_of(title)}, {"x", 1}, {"y", 0}, {"time_us", s}},
       "pick on a video clip or a color layer"},
      {"color_key_pick",
       {{"clip_id", v}, {"x", 1}, {"y", 0}, {"time_us", 3 * s}},
       "time_us is outside that clip: pick at a moment it is on screen"},
      {"color_key_pick",
       {{"clip_id", v}, {"x", 1}, {"y", 0}, {"time_us", s - 1}},
       "time_us is outside that clip: pick at a moment it is on screen"},
  };
  // Both tools go through the same loop. None of these cases gets as far as reading a picture,
  // which is still empty at this point.
  for (const Case& c : argument_cases)
    EXPECT_EQ(error_of(call(host, c.tool, c.args)), c.error) << c.args.dump();

  struct Colour {
    std::string source;
    std::string error;
  };
  // Near black carries too little colour to measure and near white has lost it. The third is
  // almost as bright in red and green, but its blue, 0xE6 or 230, still has detail, so it is
  // accepted.
  const std::vector<Colour> colours{
      {"color=c=0x0D0D0D:s=64x36",
       "that point is too dark to tell its colour: pick something lighter"},
      {"color=c=0xFDFDFD:s=64x36",
       "that point is pure white (burnt out): pick a white or grey that still has detail"},
      {"color=c=0xFCFCE6:s=64x36", ""},
  };
  for (const Colour& c : colours) {
    picture = jpeg(c.source, "point");
    const json result =
        call(host, "color_white_balance", {{"clip_id", v}, {"x", 1.5}, {"y", -2}, {"time_us", s}});
    EXPECT_EQ(is_error(result) ? first_text(result) : "", c.error) << c.source;
  }
  // Three bytes that are no JPEG, so decoding fails and the error begins with the tool's own
  // words. The time is before the clip's start, and the message is nevertheless about the picture.
  picture = {'n', 'o', 't'};
  EXPECT_TRUE(error_of(call(host, "color_white_balance",
                            {{"clip_id", v}, {"x", 0}, {"y", 0}, {"time_us", 0}}))
                  .starts_with("the picture couldn't be read"));
  // Of all the calls in this test only the 0xFCFCE6 one was accepted.
  EXPECT_EQ(undo_steps(host).size(), 1u) << "only the accepted point changed the clip";
}

TEST_F(ColourPictures, KeyPickOnAVideoClipAddsAKeyedLayerOverItsTime) {
  Project p = tools_support::project_with();
  const auto m = media_of("/nowhere/a.mkv");
  // Starts at 1 s rather than 0, so a layer placed at the start of the timeline by mistake would
  // show.
  Clip video = media_clip(p, m, s, 2 * s);
  p.timeline.clips = {video};
  qm_mcp::MemoryHost host(p);
  // Left half orange, right half grey; ffmpeg draws the picture.
  const auto picture =
      jpeg("color=c=0x808080:s=64x36,drawbox=x=0:y=0:w=32:h=36:color=0xE07020:t=fill", "halves");
  // The renderer ignores the moment and width, so the pick depends only on where the point lies in
  // the picture.
  host.options().render_frame =
      [&](Time, std::uint32_t) -> std::expected<qm_mcp::Picture, std::string> { return picture; };
  // One microsecond before the end is the last moment that belongs to the clip, and x = 0.1 is
  // well inside the orange half.
  const json result =
      call(host, "color_key_pick",
           {{"clip_id", id_of(video)}, {"x", 0.1}, {"y", 0.5}, {"time_us", 3 * s - 1}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  EXPECT_EQ(answer["added_layer"], true);
  const std::string picked = answer["picked"];
  // Reads one channel from "#RRGGBB": for i = 1 it takes the two characters from position 3, the
  // green pair.
  const auto channel = [&](int i) { return std::stoi(picked.substr(1 + 2 * i, 2), nullptr, 16); };
  // JPEG shifts flat colours slightly, so each channel may be off by 3.
  EXPECT_NEAR(channel(0), 0xE0, 3);
  EXPECT_NEAR(channel(1), 0x70, 3);
  EXPECT_NEAR(channel(2), 0x20, 3);
  // Orange sits at about 23°: a narrow hue band, saturation and brightness ±25.
  EXPECT_NEAR(answer["key"]["hue"].get<double>(), 23, 2);
  EXPECT_EQ(answer["key"]["hue_width"], 40.0);
  EXPECT_EQ(answer["key"]["softness"], 20.0);
  // This orange is strongly saturated, so going 25 above its own value would pass the top of the
  // scale; the limit is held to 100.
  EXPECT_EQ(answer["key"]["sat_max"], 100.0);
  const Project now = project_of(host);
  ASSERT_EQ(now.timeline.clips.size(), 2u);
  // Takes whichever clip isn't the video, so the test doesn't depend on where in the list the new
  // layer is put.
  const Clip& layer =
      now.timeline.clips[1].id == video.id ? now.timeline.clips[0] : now.timeline.clips[1];
  EXPECT_EQ(id_of(layer), answer["layer_id"]);
  EXPECT_TRUE(color::is_color_layer(layer));
  // The layer covers the clip's whole time, from 1 to 3 s, although the pick was made at its last
  // moment.
  EXPECT_EQ(layer.start.us, s);
  EXPECT_EQ(layer.duration.us, 2 * s);
  ASSERT_TRUE(layer.color_key);
  // The key in the answer is the stored one field for field, so a client can send it back or
  // compare it without asking again.
  EXPECT_EQ(qm_core::rec::to_tree(*layer.color_key), answer["key"]);
  // Picking only makes the selection. The layer changes nothing until someone gives it a grade.
  EXPECT_FALSE(layer.grade.has_value());
  // Adding the layer and setting its key are one step, so a single undo removes both.
  ASSERT_EQ(undo_steps(host).size(), 1u);
  EXPECT_EQ(undo_steps(host)[0].label, "Pick colour");

  // A grey point takes every hue.
  const json grey = first_json(call(
      host, "color_key_pick", {{"clip_id", id_of(video)}, {"x", 0.9}, {"y", 0.5}, {"time_us", s}}));
  // Grey has no hue to build a band around, so the band is opened to the full circle and the
  // selection rests on saturation and brightness.
  EXPECT_EQ(grey["key"]["hue_width"], 360.0);
}

// A host that keeps the project and width each render was asked for and answers a few bytes.
class RenderWatch : public qm_mcp_test::ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  // Takes the place of the one call that would need a GPU; the rest goes to the wrapped host. The
  // project is copied because the tool draws an altered version that is gone once the call
  // returns.
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project& p, Time at,
                                                                   std::uint32_t width) override {
    drawn = p;
    widths.push_back(width);
    times.push_back(at.us);
    // The first bytes of a JPEG. The tool passes the picture on without decoding it, so no more is
    // needed.
    return qm_mcp::Picture{0xFF, 0xD8, 0xFF};
  }
  // Only the last project drawn is kept, while the widths and times grow by one entry with each
  // render.
  std::optional<Project> drawn;
  std::vector<std::uint32_t> widths;
  std::vector<std::int64_t> times;
};

TEST(ColourTools, KeyViewWidthIsAWholeNumberClampedOrTheDefault) {
  Clip layer = colour_layer(2 * s, s);
  // The layer has neither a key nor a grade, so the view has to supply a key for the drawing by
  // itself.
  RenderWatch host(tools_support::project_with({layer}));
  struct Case {
    json width;
    std::uint32_t drawn;
  };
  // Whole numbers from 0 up are held between 160 and 3840. A negative or a floating-point number
  // isn't a width at all and gives the default of 960, even 1280.0.
  const std::vector<Case> cases{
      {json(), 960},   {json(100), 160},    {json(3840), 3840}, {json(10000), 3840},
      {json(-5), 960}, {json(1280.0), 960}, {json(640), 640},
  };
  for (const Case& c : cases) {
    json args{{"clip_id", id_of(layer)}};
    // A null case leaves the argument out altogether, which is how the default is reached.
    if (!c.width.is_null()) args["width"] = c.width;
    const json result = call(host, "color_key_view", args);
    ASSERT_FALSE(is_error(result)) << result.dump();
    ASSERT_FALSE(host.widths.empty());
    EXPECT_EQ(host.widths.back(), c.drawn) << c.width.dump();
    EXPECT_EQ(host.times.back(), 2 * s) << "without a time, the layer's start";
    EXPECT_EQ(result["content"][1]["text"],
              "Selection at 2.00 s: in colour, what the layer grades; grey, what it leaves.");
  }
  // Exactly one render for each call, so a view costs one frame.
  EXPECT_EQ(host.widths.size(), cases.size());
  // The copy drawn shows the selection of a full-range key; the project keeps no key.
  ASSERT_TRUE(host.drawn && host.drawn->timeline.clips.size() == 1);
  // The altered copy must not leak back: the key exists in what was drawn, while the project below
  // has none and its history is empty.
  const auto& key = host.drawn->timeline.clips[0].color_key;
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->show_selection);
  EXPECT_EQ(key->hue_width, 360);
  EXPECT_FALSE(project_of(host).timeline.clips[0].color_key.has_value());
  EXPECT_TRUE(undo_steps(host).empty());
}

TEST(ColourSteps, TimesLayersNewClipsAndColourTexts) {
  // Two seconds from 1 s cut into four slices of 0.5 s, with the middle of each taken: 1.25, 1.75,
  // 2.25 and 2.75 s.
  EXPECT_EQ(color::sample_times(1'000'000, 2'000'000, 4, 0, 4),
            (std::vector<std::int64_t>{1'250'000, 1'750'000, 2'250'000, 2'750'000}));
  // The last two numbers choose a run of slices and the second of them is left out. Ten cut in
  // three has its middles at 1.67, 5 and 8.33; slices 1 and 2 give 5 and 8, without the fraction.
  EXPECT_EQ(color::sample_times(0, 10, 3, 1, 3), (std::vector<std::int64_t>{5, 8}));

  // A layer that starts at t counts, one that ends at t doesn't, the clip itself never does.
  Clip starts = colour_layer(2 * s, s), ends = colour_layer(s, s), self = colour_layer(0, 4 * s);
  ColorGrade g;
  g.contrast = 10;
  // All three get the same grade, so a layer that is left out is left out for its time or for
  // being the clip itself.
  for (Clip* c : {&starts, &ends, &self}) c->grade = g;
  const std::vector<Clip> clips{self, ends, starts};
  const auto layers = color::color_layers_at(clips, self, Time{2 * s});
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].grade, g);
  EXPECT_FLOAT_EQ(layers[0].strength, 1.0f);

  // Picks the first clip whose id isn't among the known ones. That is `ends`, which stands before
  // `starts` in the list; time on the timeline plays no part.
  EXPECT_EQ(color::first_new_clip_id(clips, {id_of(self)}), id_of(ends))
      << "the first in list order";
  EXPECT_EQ(color::first_new_clip_id(clips, {}), id_of(self));
  // When there is nothing new, the result is empty rather than some known clip.
  EXPECT_EQ(color::first_new_clip_id(clips, {id_of(self), id_of(ends), id_of(starts)}),
            std::nullopt);

  std::vector<std::string> keys{"kept"};
  // Spaces around the text and the leading # signs are removed, and ASCII letters become capitals
  // while é stays as it is. A lone # leaves an empty entry. The single colour given beside the
  // list goes in last, and what was in `keys` before is kept.
  color::colour_text_keys(std::vector<std::string>{" ##ff5a36 ", "#", "aBc\u00e9"}, "#00c853",
                          keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"kept", "FF5A36", "", "ABC\u00e9", "00C853"}));
}

TEST(ColourPoint, WindowMeansAtCornersAndCentre) {
  // Entirely black, so any brightness a window reports comes from the few pixels set below.
  color::RgbPicture p{1920, 1080, std::vector<std::uint8_t>(1920 * 1080 * 3, 0)};
  // Three bytes a pixel, row after row without padding: pixel (x, y) starts at (y × 1920 + x) × 3.
  const auto set = [&](std::size_t x, std::size_t y, std::uint8_t v) {
    for (std::size_t c = 0; c < 3; ++c) p.rgb[(y * 1920 + x) * 3 + c] = v;
  };
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x) set(x, y, 255);  // the top left 4 × 4 is white
  set(956, 539, 255);   // inside the centre window (columns 956..962)
  set(955, 539, 255);   // just outside it
  // A window around the corner pixel reaches 3 pixels to each side and is cut off at the edges,
  // which leaves 4 × 4. The mean is over those 16; dividing by the full 49 would give about 0.33
  // instead of 1.
  EXPECT_EQ(color::window_colour(p, 0, 0), (color::Rgb{1, 1, 1}));
  // The far corner checks that 1 means the last pixel and not one beyond it.
  EXPECT_EQ(color::window_colour(p, 1, 1), (color::Rgb{0, 0, 0}));
  // One white pixel among 7 × 7. If the window were one column further left, the other white pixel
  // would be counted and the result would be 2 / 49.
  EXPECT_FLOAT_EQ(color::window_colour(p, 0.5, 0.5)[0], 1.0f / 49.0f);
  color::RgbPicture one{1, 1, {10, 20, 30}};
  // In a picture of a single pixel, whatever the point, the answer is that pixel.
  EXPECT_FLOAT_EQ(color::window_colour(one, 0.7, 0.2)[2], 30.0f / 255.0f);
  // An empty picture gives black instead of reading out of bounds.
  EXPECT_EQ(color::window_colour(color::RgbPicture{}, 0.5, 0.5), (color::Rgb{0, 0, 0}));
}

TEST(ColourLayers, StrengthAndTheProjectUnderALayer) {
  Clip layer = colour_layer(2 * s, 4 * s);
  ColorGrade g;
  g.saturation = -100;
  layer.grade = g;
  layer.transform.opacity = 0.5f;
  layer.fade_in = Time{2 * s};
  EXPECT_FALSE(color::layer_at(layer, Time{2 * s}).has_value()) << "fully faded out at its start";
  // One second into a two-second fade is half, times the opacity of 0.5, which makes 0.25.
  EXPECT_FLOAT_EQ(color::layer_at(layer, Time{3 * s})->strength, 0.25f);
  layer.transform.opacity = 0.001f;
  layer.fade_in = Time{};
  // The fade is taken away first, so only the tiny opacity is left to explain the result: a
  // strength this small counts as no layer.
  EXPECT_FALSE(color::layer_at(layer, Time{3 * s}).has_value());
  layer.transform.opacity = 1;
  layer.grade.reset();
  // Full strength again, but without a grade.
  EXPECT_FALSE(color::layer_at(layer, Time{3 * s}).has_value()) << "nothing to grade with";

  Project p = tools_support::project_with();
  Clip video = tools_support::clip_at(0, 4 * s);
  // Two layers share lane 1, to show that a neighbour on the same lane isn't taken for one above.
  Clip below = colour_layer(0, s, 0), picked = colour_layer(0, s, 1), same = colour_layer(0, s, 1),
       above = colour_layer(0, s, 2);
  p.timeline.clips = {video, below, picked, same, above};
  const auto ids = [](const Project& q) {
    std::vector<qm_core::ClipId> out;
    for (const Clip& c : q.timeline.clips) out.push_back(c.id);
    return out;
  };
  // Only the picked layer and the one on lane 2 go. What is left is the picture the picked layer
  // works on, which is what a colour key has to be read from.
  EXPECT_EQ(ids(color::project_under_layer(p, picked)), (std::vector{video.id, below.id, same.id}));
  EXPECT_TRUE(ids(color::project_under_layer(p, video)).empty())
      << "a video clip leaves with the layers above its lane";
}

// ---- on the software GPU: what the engine draws ----

class ColourRendered : public ColourFiles {
 protected:
  // The base class has set HOME and the XDG folders before the members here are built. The
  // software driver is chosen in the body, before any test draws, so results don't depend on the
  // machine's graphics card. Activity and settings files are sent to the temporary folder too.
  ColourRendered() : gpu_env_({"QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("QM_ACTIVITY_FILE", (dir_.path() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  }

  // The project in a package, opened by the file host as an agent would.
  void open(const Project& project) {
    // The project is written out as a package and read back, so `host_` works on its own copy;
    // changes a test makes to `project` afterwards aren't seen. Clip ids stay the same, so tests
    // keep using them.
    auto made = qm_library::package::create_project_package(dir_.path() / "Projects", project);
    ASSERT_TRUE(made.has_value());
    const json opened = call(host_, "project_open", {{"path", made->string()}});
    ASSERT_FALSE(is_error(opened)) << opened.dump();
  }

  // A drawn frame as packed RGB.
  std::vector<std::uint8_t> drawn(const Project& project, std::int64_t at, std::uint32_t width) {
    // Draws the project it is handed, not the open one, so it also works before `open`. It leaves
    // the frame's size in `width_` and `height_`, which the next call overwrites.
    auto frame = host_.render_project_rgba(project, Time{at}, width);
    EXPECT_TRUE(frame.has_value()) << (frame ? "" : frame.error());
    std::vector<std::uint8_t> rgb;
    if (!frame) return rgb;
    width_ = frame->width;
    height_ = frame->height;
    // Copies three of every four bytes, dropping alpha, as ffmpeg is given and returns rgb24. The
    // bound skips an incomplete last pixel.
    for (std::size_t i = 0; i + 3 < frame->rgba.size(); i += 4)
      rgb.insert(rgb.end(), frame->rgba.begin() + static_cast<std::ptrdiff_t>(i),
                 frame->rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return rgb;
  }

  // Picture bytes decoded by ffmpeg to packed RGB.
  std::vector<std::uint8_t> ffmpeg_rgb(std::span<const std::uint8_t> picture,
                                       const std::string& name) {
    // ffmpeg decodes the picture so that the check doesn't rest on the project's own JPEG reader.
    // The result is raw pixels with no heading, so the caller has to know the size.
    const fs::path file = dir_.path() / (name + ".jpg");
    media_tools::write_bytes(file, std::string(picture.begin(), picture.end()));
    const auto done = media_tools::run(
        {"ffmpeg", "-v", "error", "-i", file.native(), "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
    EXPECT_EQ(done.exit_code, 0) << done.err;
    return {done.out.begin(), done.out.end()};
  }

  // Peak signal-to-noise ratio in decibels, where higher is closer. A mean squared error of 6.5
  // gives 10 × log10(65025 / 6.5), about 40. Identical pictures would give infinity, so 99 stands
  // for them.
  static double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    EXPECT_EQ(a.size(), b.size());
    double se = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      se += std::pow(double(a[i]) - double(b[i]), 2);
    const double mse =
        se / static_cast<double>(std::max<std::size_t>(1, std::min(a.size(), b.size())));
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  }

  // The mean colour of a square of `r` pixels around (x, y) of packed RGB `width` wide.
  static std::array<double, 3> mean_at(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                       std::uint32_t x, std::uint32_t y, std::uint32_t r = 3) {
    // The square has 2r + 1 pixels a side, 49 for the default of 3. It must lie wholly inside the
    // picture: the coordinates are unsigned, so a y below r would wrap round, and nothing is cut
    // off at the edges.
    std::array<double, 3> sum{};
    double n = 0;
    for (std::uint32_t yy = y - r; yy <= y + r; ++yy)
      for (std::uint32_t xx = x - r; xx <= x + r; ++xx, ++n)
        for (std::size_t c = 0; c < 3; ++c) sum[c] += rgb[(std::size_t{yy} * width + xx) * 3 + c];
    for (double& v : sum) v /= n;
    return sum;
  }

  qm_mcp_test::EnvGuard gpu_env_;
  // Uses the path of `dir_`, which belongs to the base class and therefore exists already.
  qm_mcp::offline::FileHost host_{dir_.path() / "Projects", dir_.path() / "Exports"};
  std::uint32_t width_ = 0, height_ = 0;
};

TEST_F(ColourRendered, ExportedCubeThroughFfmpegMatchesTheGradeTheEngineDraws) {
  const fs::path file = footage(dir_.path(), "pattern", kStillPattern, kHold);
  Project p = tools_support::project_with();
  Clip video = media_clip(p, media_of(file), 0, 2 * s);
  ColorGrade g;
  g.exposure = 25;
  g.contrast = 20;
  g.saturation = -30;
  g.warmth = 30;
  g.tint = -15;
  g.shadows = 20;
  g.curves = qm_core::model::clip::ColorCurves{};
  g.curves->blue = {{0, 0.1f}, {0.5f, 0.45f}, {1, 0.95f}};
  video.label = "Warm grade";
  p.timeline.clips = {video};
  // The frame without the grade is the input for ffmpeg's table. Both draws use the same moment
  // and width, so the grade is their only difference.
  const auto plain = drawn(p, s, 320);
  p.timeline.clips[0].grade = g;
  const auto graded = drawn(p, s, 320);
  // Opened after the grade was set, so the exported table is that of the frame in `graded`.
  open(p);
  const json done = call(host_, "grade_export_lut", {{"clip_id", id_of(video)}});
  ASSERT_FALSE(is_error(done)) << first_text(done);
  const fs::path cube = first_json(done)["path"].get<std::string>();
  EXPECT_EQ(cube, exports() / "Warm grade.cube");

  const fs::path below = dir_.path() / "below.rgb", out = dir_.path() / "out.rgb";
  media_tools::write_bytes(below, std::string(plain.begin(), plain.end()));
  // Raw video carries no size, so it is passed along from the last draw. The table is applied to
  // the engine's own undecorated frame, which keeps video decoding and scaling out of the
  // comparison.
  run_ok({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
          fmt::format("{}x{}", width_, height_), "-i", below.native(), "-vf",
          "lut3d=file=" + cube.native() + ":interp=trilinear", "-f", "rawvideo", "-pix_fmt",
          "rgb24", out.native()});
  const std::string expected = media_tools::read_bytes(out);
  const std::vector<std::uint8_t> reference(expected.begin(), expected.end());
  const double db = psnr(graded, reference);
  RecordProperty("psnr_db", fmt::format("{:.2f}", db));
  // At 40 dB the typical error is about 2.5 levels of 255, which leaves room for interpolating
  // between the 33 steps of the table and for rounding to bytes.
  EXPECT_GE(db, 40.0);
  // Without this a grade that did nothing would pass the check above, since the two frames would
  // be equal anyway.
  EXPECT_LT(psnr(plain, reference), 25.0) << "the grade should change the picture";
}

TEST_F(ColourRendered, ScopeNumbersAgreeWithFfmpegSignalstats) {
  const fs::path bars = footage(dir_.path(), "bars", "smptehdbars=s=320x180:r=25");
  const fs::path pattern = footage(dir_.path(), "moving", "testsrc2=s=320x180:r=25");
  Project p = tools_support::project_with();
  const Clip a = media_clip(p, media_of(bars), 0, 2 * s);
  const Clip b = media_clip(p, media_of(pattern), 2 * s, 2 * s);
  p.timeline.clips = {a, b};
  open(p);
  // The second moment is exactly where the first clip ends and the second begins. It belongs to
  // the second, so both measured frames are the first of their file, as signalstats reads them.
  const json result = call(host_, "scope_read", {{"times_us", {0, 2 * s}}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json frames = first_json(result)["frames"];
  ASSERT_EQ(frames.size(), 2u);
  // ffmpeg's statistics of the same first frames at the rendered size, in full-range BT.709.
  const auto canvas = "scale=384:216:flags=bilinear";
  // The canvas is 384 wide, the width scope_read draws at, so both sides measure pictures that
  // were scaled to the same size.
  const std::vector<std::map<std::string, double>> stats{signalstats(bars, canvas),
                                                         signalstats(pattern, canvas)};
  for (std::size_t i = 0; i < 2; ++i) {
    const json& f = frames[i];
    // ffmpeg's luma runs from 0 to 255 in full range, while the scopes use 0 to 100.
    const double mean = stats[i].at("YAVG") / 255 * 100;
    // SAT is the chroma distance on 0-255 (half the 0-1 scale of `saturation`).
    const double saturation = stats[i].at("SATAVG") * 2 / 255 * 100;
    RecordProperty(fmt::format("frame{}", i),
                   fmt::format("mean {} vs {:.1f}, saturation {} vs {:.1f}", f["mean"].dump(), mean,
                               f["saturation"].dump(), saturation));
    EXPECT_NEAR(f["mean"].get<double>(), mean, 1.5) << i;
    // Each pixel's saturation is capped at 1 (100), so where ffmpeg's chroma goes beyond it
    // (testsrc2's strongest colours) ours is lower.
    if (i == 0)
      EXPECT_NEAR(f["saturation"].get<double>(), saturation, 3.0);
    else
      EXPECT_TRUE(f["saturation"] <= saturation + 1.5 && f["saturation"] >= saturation - 8)
          << f["saturation"];
    // The columns are shares of the frame in percent, so they must add up to 100; a point of slack
    // covers the rounding of each column.
    double histogram = 0;
    for (const json& column : f["histogram"]) histogram += column.get<double>();
    EXPECT_NEAR(histogram, 100, 1) << i;
    // Compared with ffmpeg's single brightest pixel, so the tolerance is wider than for the mean.
    EXPECT_NEAR(f["white_point"].get<double>(), stats[i].at("YMAX") / 255 * 100, 4) << i;
  }
}

TEST_F(ColourRendered, WhiteBalanceFromAPointMakesTheTintedGreyNeutral) {
  // Red 156, green 144 and blue 128: a grey card under warm light, with 28 levels between its
  // strongest and weakest channel.
  const fs::path warm = footage(dir_.path(), "card", "color=c=0x9C9080:s=320x180:r=25");
  Project p = tools_support::project_with();
  const Clip card = media_clip(p, media_of(warm), 0, 2 * s);
  p.timeline.clips = {card};
  open(p);
  // How far from neutral the centre is: the largest channel mean less the smallest, 0 for a true
  // grey. It draws the open project anew on each call, so calling it before and after shows the
  // effect of the edit.
  const auto spread = [&](const std::string& name) {
    auto jpeg = host_.render_frame(Time{s}, 640);
    EXPECT_TRUE(jpeg.has_value());
    const auto rgb = ffmpeg_rgb(*jpeg, name);
    const auto m = mean_at(rgb, 640, 320, 180);
    return std::max({m[0], m[1], m[2]}) - std::min({m[0], m[1], m[2]});
  };
  const double before = spread("before");
  const json done = call(host_, "color_white_balance",
                         {{"clip_id", id_of(card)}, {"x", 0.5}, {"y", 0.5}, {"time_us", s}});
  ASSERT_FALSE(is_error(done)) << first_text(done);
  const json answer = first_json(done);
  const double after = spread("after");
  RecordProperty("channel_spread",
                 fmt::format("{:.1f} -> {:.1f} of 255; {}", before, after, answer.dump()));
  // Confirms that the tint reached the rendered picture, so the small value afterwards is the
  // tool's doing.
  EXPECT_GT(before, 20);
  EXPECT_LT(after, 4);
  EXPECT_LT(answer["warmth"].get<double>(), 0) << "a warm grey is cooled";
  const Project now = project_of(host_);
  // The sliders in the answer must be those stored on the clip, in the same precision, or a client
  // would show something else than what is drawn.
  EXPECT_EQ(now.timeline.clips[0].grade->warmth, answer["warmth"].get<float>());
  EXPECT_EQ(now.timeline.clips[0].grade->tint, answer["tint"].get<float>());
  EXPECT_EQ(undo_steps(host_).back().label, "White balance");
}

TEST_F(ColourRendered, KeyPickOnALayerReadsUnderItAndTheViewShowsWhatItSelects) {
  // Orange on the left, blue on the right.
  const fs::path halves = footage(dir_.path(), "halves", "color=c=0x2050D0:s=320x180:r=25",
                                  "drawbox=x=0:y=0:w=160:h=180:color=0xE07020:t=fill");
  Project p = tools_support::project_with();
  const Clip video = media_clip(p, media_of(halves), 0, 2 * s);
  // Starts at 0.5 s, which the view's default moment depends on later.
  Clip layer = colour_layer(500'000, 1'500'000, 0);
  ColorGrade grey;
  grey.saturation = -100;  // over the picture, everything reads grey
  layer.grade = grey;
  // A second trap: a strong green cast over everything. Had either this or the grey layer been
  // read into the pick, the colour wouldn't come out as orange.
  Clip above = colour_layer(0, 2 * s, 1);
  ColorGrade green;
  green.tint = -100;
  above.grade = green;
  p.timeline.clips = {video, layer, above};
  open(p);

  // x = 0.25 is the middle of the orange half. With the layer's own grey included, the point would
  // have no hue and the width of the key would be 360 instead of 40.
  const json picked = call(host_, "color_key_pick",
                           {{"clip_id", id_of(layer)}, {"x", 0.25}, {"y", 0.5}, {"time_us", s}});
  ASSERT_FALSE(is_error(picked)) << first_text(picked);
  const json answer = first_json(picked);
  // A layer was picked on, so it gets the key itself, and no new one is made as it is for a video
  // clip.
  EXPECT_EQ(answer["added_layer"], false);
  EXPECT_EQ(answer["layer_id"], id_of(layer));
  const std::string hex = answer["picked"];
  const auto channel = [&](int i) { return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16); };
  // The tolerance is twice that of the test with a ready-made picture, because here the colour
  // also passes through 4:2:0 video and the renderer.
  EXPECT_NEAR(channel(0), 0xE0, 6) << hex;
  EXPECT_NEAR(channel(1), 0x70, 6) << hex;
  EXPECT_NEAR(channel(2), 0x20, 6) << hex;
  EXPECT_EQ(answer["key"]["hue_width"], 40.0);
  EXPECT_EQ(undo_steps(host_).back().label, "Pick colour");

  // The view draws the whole project; without the layer above, its grey is the renderer's own.
  ASSERT_FALSE(is_error(call(host_, "clip_delete", {{"clip_ids", {id_of(above)}}})));
  // Taken after the delete above, so that the delete isn't blamed on the view.
  const std::string before = qm_core::rec::to_text(project_of(host_));
  const std::size_t steps = undo_steps(host_).size();
  // A second round shows that the first left nothing behind, either in the picture or in the
  // project.
  for (int round = 0; round < 2; ++round) {
    const json view = call(host_, "color_key_view", {{"clip_id", id_of(layer)}, {"width", 100}});
    ASSERT_FALSE(is_error(view)) << view.dump().substr(0, 300);
    ASSERT_EQ(view["content"].size(), 2u);
    EXPECT_EQ(view["content"][0]["mimeType"], "image/jpeg");
    EXPECT_EQ(view["content"][1]["text"],
              "Selection at 0.50 s: in colour, what the layer grades; grey, what it leaves.");
    const std::string data = view["content"][0]["data"];
    // Decoded by ffmpeg: 160 wide (the least), the orange kept, the blue flat grey.
    std::vector<std::uint8_t> bytes;
    {
      // The standard base64 alphabet: a character's position in it is its value, from 0 to 63.
      static const std::string alphabet =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::uint32_t bits = 0;
      int count = 0;
      // Each character adds six bits, and whenever eight or more are waiting the oldest eight
      // become a byte. "/9j/" has the values 63, 61, 35 and 63 and gives FF D8 FF, the start of a
      // JPEG. Padding isn't in the alphabet and ends the loop; used bits simply run off the top of
      // the 32-bit value.
      for (char c : data) {
        const auto at = alphabet.find(c);
        if (at == std::string::npos) break;
        bits = (bits << 6) | static_cast<std::uint32_t>(at);
        count += 6;
        if (count >= 8) {
          count -= 8;
          bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
      }
    }
    const auto rgb = ffmpeg_rgb(bytes, "view");
    ASSERT_EQ(rgb.size(), 160u * 90u * 3u);
    // Both squares are far from the border at column 80, where scaling and colour subsampling mix
    // the two halves.
    const auto left = mean_at(rgb, 160, 30, 45), right = mean_at(rgb, 160, 130, 45);
    // The orange has about 190 levels between red and blue, so 100 is passed only if its colour
    // was really kept.
    EXPECT_GT(left[0] - left[2], 100) << "the selected orange keeps its colour";
    EXPECT_LT(std::max({right[0], right[1], right[2]}) - std::min({right[0], right[1], right[2]}),
              10)
        << "what it leaves is grey";
  }
  // Viewing a selection is no edit: the project's text and its number of undo steps are as before,
  // though both pictures were drawn with the selection shown.
  EXPECT_EQ(qm_core::rec::to_text(project_of(host_)), before);
  EXPECT_EQ(undo_steps(host_).size(), steps);
  // A video clip can be picked on but not viewed, as only a colour layer has a selection to show.
  EXPECT_EQ(error_of(call(host_, "color_key_view", {{"clip_id", id_of(video)}})),
            "clip_id must be a color layer");
}

}  // namespace tools_colour_test
