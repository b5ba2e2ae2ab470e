// The tools that look a project over before an export: export_check, layout_check, loop_check
// and design_review, driven through the tool router on a host holding a built project.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/checks/export_check.hpp"
#include "tools/checks/layout.hpp"
#include "tools_support.hpp"

namespace tools_checks_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::clip_at;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// One second in microseconds, the unit of the model's times, so `2 * s` is 2'000'000.
constexpr std::int64_t s = 1'000'000;

// A title at the given box (canvas fractions), white 60 px text on the dark canvas.
Clip title(std::string words, std::array<float, 4> box, std::int64_t start = 0,
           std::int64_t length = 2 * s) {
  Clip c = clip_at(start, length, TrackKind::Titles);
  c.kind = ClipKind::Title;
  TextContent t;
  t.text = std::move(words);
  t.size = 60;
  t.weight = 400;
  t.color = "#FFFFFF";
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  // The box is x, y, width, height, with x and y at its top left corner: {0.3, 0.45, 0.4, 0.1}
  // spans 0.3 to 0.7 across and 0.45 to 0.55 down, the middle of the canvas.
  c.transform.x = box[0];
  c.transform.y = box[1];
  c.transform.width = box[2];
  c.transform.height = box[3];
  return c;
}

// Returns a reference into the clip, so assigning through it edits the clip in place. The content
// must be set; content of another type makes std::get throw.
TextContent& text_of(Clip& c) { return std::get<TextContent>(*c.content); }

// Leaves the place in the source file as clip_at gives it; a test that plays from later in the
// file sets source_in itself.
Clip video(qm_core::MediaId media, std::int64_t start, std::int64_t length) {
  Clip c = clip_at(start, length, TrackKind::Screen);
  c.media_id = media;
  return c;
}

// Builds only the record and never opens the path, so most tests name files that don't exist.
// Duration and size are fixed: cut.wav runs 3 s and is still entered as 60 s. The id is random, so
// clips must take it from the entry that goes into the project.
qm_core::model::media::MediaRef media_entry(std::string path, bool audio) {
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = std::move(path);
  m.duration = Time{60 * s};
  m.width = 1920;
  m.height = 1080;
  m.has_audio = audio;
  return m;
}

// Drives the tools by name against a host. The data folder is moved into a scratch folder because
// design_review keeps a history there, and entries from the machine's own history could change its
// suggestions.
class Checks : public ::testing::Test {
 protected:
  // dir_ is declared before env_ and so is built first; both are ready when the body changes the
  // variable, and the guard already has its name by then.
  Checks() : env_({"XDG_DATA_HOME"}) { ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1); }

  json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host, name, std::move(args));
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value. After an error it
  // returns null, on which a later `at` throws, so the test can't carry on with a false result.
  json answer(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
    const json out = call(host, name, std::move(args));
    EXPECT_FALSE(is_error(out)) << name << ": " << first_text(out);
    return is_error(out) ? json() : first_json(out);
  }
  // Copies the project out from inside the callback, so the result stays as it was when the host
  // changes later. The null answer only satisfies the callback's return type. If the callback
  // never ran, value() throws.
  static Project project_of(qm_mcp::ToolHost& host) {
    std::optional<Project> copy;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }

  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  qm_mcp_test::EnvGuard env_;
};

// Each layout fault once, on the clip that has it; a clean title and a moving one add nothing.
TEST_F(Checks, LayoutCheckFindsEachFaultOnceOnItsClip) {
  struct Case {
    const char* name;
    Clip clip;
    std::vector<std::string> kinds;
  };
  // The box runs from 0.9 to 1.2 of the width. Left alignment starts the words at 0.9, so they run
  // past the right side at 1.0.
  Clip off = title("Running off the side", {0.9f, 0.4f, 0.3f, 0.2f});
  text_of(off).align = qm_core::model::clip::TextAlign::left;
  // Left alignment puts the words right at 0.01, inside the frame but too close to its side;
  // centred in the box, they would sit further in.
  Clip edge = title("Near the edge", {0.01f, 0.45f, 0.3f, 0.1f});
  text_of(edge).align = qm_core::model::clip::TextAlign::left;
  // A single 60 px line would fit in 0.02 of the height only on a canvas 3000 px high.
  Clip tall = title("Too tall", {0.3f, 0.45f, 0.4f, 0.02f});
  Clip faint = title("Faint words", {0.3f, 0.45f, 0.4f, 0.1f});
  text_of(faint).color = "#222222";
  // White would be easy to read on the dark canvas, so this fault appears only when the text is
  // measured against its own box.
  Clip boxed = title("White on white", {0.3f, 0.45f, 0.4f, 0.1f});
  text_of(boxed).box_color = "#FFFFFF";
  Clip big_grey = title("Big grey", {0.2f, 0.4f, 0.6f, 0.2f});
  text_of(big_grey).size = 96;
  text_of(big_grey).color = "#5C5C5C";  // 3.4:1 on black: enough for big text only
  // Same colour and place as the big title, with only the size lowered from 96 to 30, so the two
  // cases show that the contrast limit depends on text size.
  Clip small_grey = big_grey;
  small_grey.id = ClipId::random();
  text_of(small_grey).size = 30;
  // Slides in from off the frame over its first second, then rests in the middle.
  Clip sliding = title("Slides in", {0.3f, 0.45f, 0.4f, 0.1f}, 0, 3 * s);
  // X goes from 1.2, wholly past the right side, to 0.3 at one second. A check that sampled the
  // entrance would report off_frame, and the case expects no issue.
  sliding.keyframes = {{qm_core::model::animation::AnimProp::X, Time{0}, 1.2f, {}, false},
                       {qm_core::model::animation::AnimProp::X, Time{s}, 0.3f, {}, false}};
  const Case cases[] = {
      {"clean", title("All good", {0.25f, 0.4f, 0.5f, 0.2f}), {}},
      {"off frame", off, {"off_frame"}},
      {"edge", edge, {"edge"}},
      {"overflow", tall, {"overflow"}},
      {"faint on the canvas", faint, {"contrast"}},
      {"faint on its own box", boxed, {"contrast"}},
      {"big text at 3:1", big_grey, {}},
      {"small text at 3:1", small_grey, {"contrast"}},
      {"entrance skipped", sliding, {}},
  };
  // Each clip gets a host of its own, since these titles share places and times and would
  // otherwise overlap.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qm_mcp::MemoryHost host(tools_support::project_with({c.clip}));
    const json got = answer(host, "layout_check");
    std::vector<std::string> kinds;
    for (const json& issue : got.at("issues")) {
      kinds.push_back(issue.at("kind"));
      EXPECT_EQ(issue.at("clip_id"), c.clip.id.to_string());
      // The cast is there only because text_of takes a non-const reference; nothing is written
      // through it.
      EXPECT_EQ(issue.at("text"), text_of(const_cast<Clip&>(c.clip)).text);
      EXPECT_LE(issue.at("from_us").get<std::int64_t>(), issue.at("to_us").get<std::int64_t>());
    }
    // Comparing the whole list also fails when a fault is reported twice or a second kind comes
    // with it.
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(got.at("clean"), c.kinds.empty());
  }
}

TEST_F(Checks, LayoutCheckTextsAndOverlapNamesTheOtherTitle) {
  // First shows from 0 to 2 s and Second from 1 to 3 s in the same box, so they share the second
  // between 1 and 2 s.
  Clip first = title("First", {0.3f, 0.45f, 0.4f, 0.1f});
  Clip second = title("Second", {0.3f, 0.45f, 0.4f, 0.1f}, s, 2 * s);
  // The box spans -0.5 to -0.2, wholly left of the frame, and shows from 4 to 5 s, clear of the
  // other two in time.
  Clip off = title("Gone", {-0.5f, 0.45f, 0.3f, 0.1f}, 4 * s, s);
  qm_mcp::MemoryHost host(tools_support::project_with({first, second, off}));
  const json got = answer(host, "layout_check");
  // Stops the test here if the count is wrong, because the lines below index both issues.
  ASSERT_EQ(got.at("issues").size(), 2u) << got.dump();
  const json& overlap = got["issues"][0];
  EXPECT_EQ(overlap.at("kind"), "overlap");
  // The issue belongs to the title that starts later; the earlier one is named only in the detail.
  EXPECT_EQ(overlap.at("clip_id"), second.id.to_string());
  EXPECT_EQ(overlap.at("detail"), "It overlaps \"First\".");
  // Only while both show: from the second's start to the first's end.
  EXPECT_EQ(overlap.at("from_us"), s);
  // Strictly less, because First no longer shows at 2 s itself.
  EXPECT_LT(overlap.at("to_us").get<std::int64_t>(), 2 * s);
  EXPECT_EQ(got["issues"][1].at("detail"), "Part of the text is outside the frame.");
  EXPECT_GE(got["issues"][1].at("from_us").get<std::int64_t>(), 4 * s);
}

// A title counts as showing as much as it is drawn: one faded out under a later one covers
// nothing, while the same title without its fade does.
TEST_F(Checks, LayoutCheckOverlapReadsTheFade) {
  for (const bool faded : {false, true}) {
    SCOPED_TRACE(faded ? "faded out" : "no fade");
    Clip first = title("First", {0.3f, 0.45f, 0.4f, 0.1f});
    if (faded) first.fade_out = Time{2 * s};  // under 1% from 1.98 s on
    // The titles share only 15 ms, from 1.985 to 2 s. With the fade running over the whole 2 s,
    // First is then down to 0.015 / 2, or 0.75%.
    Clip second = title("Second", {0.3f, 0.45f, 0.4f, 0.1f}, 1'985'000, 2 * s);
    qm_mcp::MemoryHost host(tools_support::project_with({first, second}));
    const json got = answer(host, "layout_check");
    bool overlap = false;
    // Looks for the overlap kind alone, so other issues can't decide the result.
    for (const json& issue : got.at("issues")) overlap = overlap || issue.at("kind") == "overlap";
    EXPECT_EQ(overlap, !faded) << got.dump();
  }
}

TEST_F(Checks, LayoutCheckRange) {
  // Both titles are outside the frame the whole time they show, one from 0 to 1 s and the other
  // from 3 to 4 s, so the range alone decides which is reported.
  Clip early = title("Early", {-0.5f, 0.45f, 0.3f, 0.1f}, 0, s);
  Clip late = title("Late", {-0.5f, 0.45f, 0.3f, 0.1f}, 3 * s, s);
  qm_mcp::MemoryHost host(tools_support::project_with({early, late}));
  const auto ids = [&](json args) {
    std::vector<std::string> out;
    const json got = answer(host, "layout_check", std::move(args));
    for (const json& i : got.at("issues")) out.push_back(i.at("clip_id"));
    return out;
  };
  const std::string e = early.id.to_string(), l = late.id.to_string();
  // With one bound given, the other falls back to the timeline's own: an end of 2 s keeps only the
  // early title, and a start of 2 s only the late one.
  EXPECT_EQ(ids({{"end", 2 * s}}), std::vector<std::string>{e});
  EXPECT_EQ(ids({{"start", 2 * s}}), std::vector<std::string>{l});
  // A fractional or text value is refused, naming it.
  EXPECT_EQ(first_text(call(host, "layout_check", {{"start", 1.5}})),
            "layout_check: start: invalid type: floating point `1.5`, expected a whole number");
  // Both values are wrong and the answer names `end`, so reading them in the other order would
  // change this message.
  EXPECT_EQ(first_text(call(host, "layout_check", {{"start", "0"}, {"end", "1"}})),
            "layout_check: end: invalid type: string \"1\", expected a whole number");
  // A range that holds nothing checks nothing.
  EXPECT_EQ(ids({{"start", 10 * s}, {"end", 11 * s}}), std::vector<std::string>{});
}

TEST_F(Checks, LoopCheckRangeDefaultsAndRefusal) {
  // A title that shows only in the middle of the timeline.
  Clip mid = title("Middle", {0.3f, 0.45f, 0.4f, 0.1f}, 2 * s, 2 * s);
  // The shape shows from 0 to 6 s. It makes the timeline longer than the title, which ends at 4 s,
  // and gives the default range its end.
  Clip base = clip_at(0, 6 * s, TrackKind::Shapes);
  base.kind = ClipKind::Shape;
  base.content = qm_core::model::clip::ClipContent(qm_core::model::clip::ShapeContent{});
  Project p = tools_support::project_with({base, mid});
  {
    qm_mcp::MemoryHost host(p);
    const json whole = answer(host, "loop_check");
    EXPECT_EQ(whole.at("from"), 0);
    EXPECT_EQ(whole.at("to"), 6 * s);
    // Ties the two fields together without fixing which way the whole timeline comes out.
    EXPECT_EQ(whole.at("joins"), whole.at("issues").empty());
    // Across the title's start only: it pops in.
    const json across = answer(host, "loop_check", {{"from", s}, {"to", 3 * s}});
    // The title is absent at 1 s and showing at 3 s. The shape shows at both ends and so adds no
    // issue.
    ASSERT_EQ(across.at("issues").size(), 1u) << across.dump();
    EXPECT_EQ(across["issues"][0].at("clip_id"), mid.id.to_string());
    EXPECT_EQ(across["issues"][0].at("what"), "appears");
    EXPECT_EQ(across.at("joins"), false);
    // A negative start is kept as given.
    EXPECT_EQ(answer(host, "loop_check", {{"from", -s}, {"to", s}}).at("from"), -s);
    // The first range is empty. The other two turn backwards once the default fills the missing
    // bound: 7 s to the timeline's end at 6 s, and 0 to -1.
    for (const json& args :
         {json{{"from", 5 * s}, {"to", 5 * s}}, json{{"from", 7 * s}}, json{{"to", -1}}}) {
      const json refused = call(host, "loop_check", args);
      ASSERT_TRUE(is_error(refused)) << args;
      EXPECT_EQ(first_text(refused), "loop_check: `to` must be after `from`");
    }
  }
  // With a play area, exactly the play area.
  p.timeline.play_area = qm_core::Range{Time{2 * s}, Time{3 * s}};
  qm_mcp::MemoryHost host(p);
  EXPECT_EQ(first_text(call(host, "loop_check", {{"from", "soon"}})),
            "loop_check: from: invalid type: string \"soon\", expected a whole number");
  const json area = answer(host, "loop_check", json::object());
  EXPECT_EQ(area.at("from"), 2 * s);
  EXPECT_EQ(area.at("to"), 3 * s);
  // The title shows from 2 to 4 s, so it is there at both ends of the play area and the loop
  // joins.
  EXPECT_EQ(area.at("joins"), true) << area.dump();
}

TEST_F(Checks, RefusalsWithoutAProjectAndForAProjectThatDoesNotReadBack) {
  // A host built without a project, so every tool has to refuse before it looks at its own
  // arguments or data.
  qm_mcp::MemoryHost none;
  for (const char* tool : {"export_check", "layout_check", "loop_check", "design_review"}) {
    const json refused = call(none, tool);
    ASSERT_TRUE(is_error(refused)) << tool;
    EXPECT_EQ(first_text(refused), "No project is open. Call project_new or project_open first.");
  }
  // A number the file can't hold: the project doesn't read back from its text.
  Clip broken = title("Broken", {0.3f, 0.45f, 0.4f, 0.1f});
  // JSON has no number for NaN, so the project's text can't carry this value back.
  broken.transform.x = std::nanf("");
  qm_mcp::MemoryHost host(tools_support::project_with({broken}));
  // export_check isn't in this list, so nothing here fixes what it answers for such a project.
  for (const char* tool : {"layout_check", "loop_check", "design_review"}) {
    const json refused = call(host, tool);
    ASSERT_TRUE(is_error(refused)) << tool;
    EXPECT_TRUE(first_text(refused).starts_with(std::string(tool) + ": ")) << first_text(refused);
    // The 2 stands for the colon and space after the tool's name; anything longer means that a
    // reason follows.
    EXPECT_GT(first_text(refused).size(), std::string(tool).size() + 2);
  }
}

TEST_F(Checks, ExportCheckKindsQuickAndFull) {
  qm_mcp::MemoryHost empty(tools_support::project_with());
  // No loudness issue appears although no target is set, because an empty project has no sound to
  // level.
  EXPECT_EQ(answer(empty, "export_check"), json::parse(R"({"count":0,"issues":[]})"));

  Project p = tools_support::project_with();
  auto talk = media_entry("/footage/talk.mp4", true);
  talk.transcript = qm_core::model::media::Transcript{};
  // "everybody" runs from 0.5 to 1.2 s of the file. Clip `a` plays the file from 0 to 0.8 s and so
  // stops inside the word.
  talk.transcript->words = {{"Hello", Time{0}, Time{400'000}, false},
                            {"everybody", Time{500'000}, Time{1'200'000}, false}};
  talk.faces = {{2.5f, 0.5f, 0.4f, 0.2f, 0.3f}};  // 2.5 s into the file: under the caption
  p.media.push_back(talk);
  // The first shot ends in the middle of "everybody"; one frame of background follows.
  Clip a = video(talk.id, 0, 800'000);
  // The gap of 33'333 µs is one frame at 30 frames a second, short enough to be seen as a flash
  // rather than a pause.
  Clip b = video(talk.id, 800'000 + 33'333, 3 * s);
  // Playing from 2 s puts the face, at 2.5 s of the file, at 0.833 + 0.5 = 1.333 s on the
  // timeline, under the caption that shows from 0.833 to 1.833 s. It also starts well after
  // "everybody", so this clip cuts no word.
  b.source_in = Time{2 * s};
  // A caption right over the face, and a faint title.
  Clip cap = title("Over the face", {0.4f, 0.3f, 0.2f, 0.2f}, 800'000 + 33'333, s);
  Clip faint = title("Faint", {0.3f, 0.8f, 0.4f, 0.1f}, 2 * s, s);
  // Against its black box this grey reaches only about 1.1:1. The title starts after the caption
  // has gone, so the two can't overlap.
  text_of(faint).color = "#101010";
  text_of(faint).box_color = "#000000";
  p.timeline.clips = {a, b, cap, faint};
  qm_mcp::MemoryHost host(p);

  // A multiset ignores the order of the issues but still fails when one kind is reported twice.
  const auto kinds = [&](json args) {
    std::multiset<std::string> out;
    const json got = answer(host, "export_check", std::move(args));
    EXPECT_EQ(got.at("count"), got.at("issues").size());
    for (const json& i : got.at("issues")) out.insert(i.at("kind").get<std::string>());
    return out;
  };
  const std::multiset<std::string> quick{"clipped_word", "cut_flash", "face_covered", "loudness"};
  EXPECT_EQ(kinds({{"quick", true}}), quick);
  std::multiset<std::string> full = quick;
  // The only addition here comes from the layout faults, which the quick check leaves out.
  full.insert("contrast");
  EXPECT_EQ(kinds(json::object()), full);
  // A quick that isn't a boolean is refused, naming it.
  EXPECT_EQ(first_text(call(host, "export_check", {{"quick", "yes"}})),
            "export_check: quick: invalid type: string \"yes\", expected a boolean");

  const json quick_answer = answer(host, "export_check", {{"quick", true}});
  // The branches check details only for kinds that turn up; the comparison of kinds above is what
  // proves that each of the four is there.
  for (const json& i : quick_answer.at("issues")) {
    if (i.at("kind") == "cut_flash") {
      // The flash is placed at the end of the first shot, where the gap opens, and names the shots
      // on both sides in timeline order.
      EXPECT_EQ(i.at("at_us"), 800'000);
      EXPECT_EQ(i.at("clip_ids"), (json{a.id.to_string(), b.id.to_string()}));
    } else if (i.at("kind") == "clipped_word") {
      // One string in braces makes a JSON array of one element, so this compares with a list and
      // not with a plain string.
      EXPECT_EQ(i.at("clip_ids"), json{a.id.to_string()});
      EXPECT_NE(i.at("text").get<std::string>().find("\"everybody\""), std::string::npos);
    } else if (i.at("kind") == "face_covered") {
      // The covering caption comes first, then the clip whose picture shows the face.
      EXPECT_EQ(i.at("clip_ids"), (json{cap.id.to_string(), b.id.to_string()}));
    } else if (i.at("kind") == "loudness") {
      // The whole video's issue has no time.
      EXPECT_FALSE(i.contains("at_us")) << i.dump();
      EXPECT_EQ(i.at("text"),
                "The sound has no loudness target, so it may play too quiet or too loud: "
                "project_set_presentation {mix: {loudness: -14}} levels it.");
    }
  }
  // A loudness target settles the loudness issue; the check changed nothing itself.
  EXPECT_EQ(project_of(host), p);
  // The target is set through the tool on the same host, so the check below reads the edited
  // project.
  ASSERT_FALSE(is_error(call(host, "project_set_presentation", {{"mix", {{"loudness", -14}}}})));
  EXPECT_EQ(kinds({{"quick", true}}).count("loudness"), 0u);
}

TEST_F(Checks, AnIssueWritesItsTimeClipsAndTextOnlyWhenItHasThem) {
  using qm_mcp::export_check::ExportIssue;
  const ClipId id = ClipId::random();
  struct Case {
    ExportIssue issue;
    json written;
  };
  // What counts is whether a field is present, not its value: a time of 0 or -5 and an empty text
  // are written, while an absent time, an absent text and an empty clip list are left out.
  const std::vector<Case> cases = {
      {{"loudness", std::nullopt, {}, std::nullopt}, {{"kind", "loudness"}}},
      {{"cut_flash", Time::from_us(0), {}, std::nullopt}, {{"kind", "cut_flash"}, {"at_us", 0}}},
      {{"cut_flash", Time::from_us(-5), {id}, ""},
       {{"kind", "cut_flash"}, {"at_us", -5}, {"clip_ids", {id.to_string()}}, {"text", ""}}},
      {{"cloud_media", std::nullopt, {id}, "On Dropbox"},
       {{"kind", "cloud_media"}, {"clip_ids", {id.to_string()}}, {"text", "On Dropbox"}}},
  };
  for (const Case& c : cases) {
    const json got = qm_mcp::export_check::to_json({c.issue});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.written) << c.written.dump();
  }
}

TEST_F(Checks, CloudMediaNamesTheDrivesInTheFullCheckOnly) {
  Project p = tools_support::project_with();
  // Neither file has sound, so the missing loudness target adds no issue to the one expected.
  const auto far = media_entry("/net/share/footage/a.mp4", false);
  // Lies beside the Dropbox folder and not in it, so a match on the parent folder alone would
  // wrongly name this file.
  const auto near = media_entry("/home/me/a.mp4", false);
  p.media = {far, near};
  Clip a = video(far.id, 0, s), b = video(near.id, s, s);
  p.timeline.clips = {a, b};
  // The drives are passed in, so the result doesn't depend on what is mounted on the machine that
  // runs the test.
  const std::vector<qm_mcp::export_check::RemoteDrive> drives{
      {"/net/share", "network drive /net/share"}, {"/home/me/Dropbox", "Dropbox"}};
  const auto full = qm_mcp::export_check::run_export_check(p, true, drives);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].kind, "cloud_media");
  EXPECT_EQ(full[0].clip_ids, std::vector<ClipId>{a.id});
  EXPECT_EQ(full[0].text,
            "Footage is on network drive /net/share: the export downloads it as it goes, so it "
            "can take longer.");
  // The second argument chooses the full check; with false, the same project and drives give
  // nothing.
  EXPECT_TRUE(qm_mcp::export_check::run_export_check(p, false, drives).empty());
}

// A take cut off at full scale is named by the full check (each file read once, every clip
// playing it listed), at its first cut-off top; a loud take that isn't cut off and the same
// take in the quick check are not. ffmpeg's astats reads the cut-off file's peak at 0 dBFS.
TEST_F(Checks, ClippingNamesATakeCutOffAtFullScale) {
  namespace tools = qm_engine::encode::testing;
  // Writes 16-bit mono, a format that can't hold more than full scale, so a louder graph has its
  // tops cut flat in the file. A comma inside a graph's expression needs a backslash, because a
  // bare one would separate two filters.
  const auto made = [&](const std::string& name, const std::string& graph) {
    const fs::path file = dir_ / name;
    const auto r = tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-ac",
                               "1", "-ar", "48000", "-c:a", "pcm_s16le", file.native()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return file;
  };
  // Quiet for a second, then a tone pushed 12 dB past full scale.
  const fs::path cut = made("cut.wav", "aevalsrc=exprs=4*sin(2*PI*220*t)*gte(t\\,1):s=48000:d=3");
  // A peak of 0.89 is about -1 dBFS: loud, but with its tops whole.
  const fs::path hot = made("hot.wav", "aevalsrc=exprs=0.89*sin(2*PI*220*t):s=48000:d=3");
  const auto astats =
      tools::run({"ffmpeg", "-v", "info", "-i", cut.native(), "-af", "astats", "-f", "null", "-"});
  // astats prints a level for each channel and one overall, so the highest is kept. The pattern
  // doesn't match "-inf", and the start value is low enough for any real peak to replace it.
  double theirs = -120;
  const std::regex peak(R"(Peak level dB: (-?[0-9.]+))");
  for (auto it = std::sregex_iterator(astats.err.begin(), astats.err.end(), peak);
       it != std::sregex_iterator(); ++it)
    theirs = std::max(theirs, std::stod((*it)[1]));
  EXPECT_NEAR(theirs, 0.0, 0.01) << astats.err;

  Project p = tools_support::project_with();
  // With a target set, the loudness issue stays out and clipping is the only issue left to find.
  p.presentation.mix.loudness = -14.0f;
  auto take = media_entry(cut.native(), true);
  take.kind = qm_core::model::media::MediaKind::audio;
  auto loud = media_entry(hot.native(), true);
  loud.kind = qm_core::model::media::MediaKind::audio;
  p.media = {take, loud};
  const auto take_clip = [](std::int64_t start, std::int64_t length, qm_core::MediaId media) {
    Clip c = clip_at(start, length, TrackKind::Microphone);
    c.kind = ClipKind::MicrophoneAudio;
    c.media_id = media;
    return c;
  };
  Clip a = take_clip(0, 3 * s, take.id);
  Clip b = take_clip(5 * s, 2 * s, take.id);
  // This clip plays the file from 1 s on, where the tone starts, so it is cut off too, from its
  // own start at 5 s.
  b.source_in = Time{s};
  Clip c = take_clip(8 * s, 3 * s, loud.id);
  p.timeline.clips = {a, b, c};
  const auto full = qm_mcp::export_check::run_export_check(
      p, true, std::vector<qm_mcp::export_check::RemoteDrive>{});
  // One issue covers both clips of the file, and the loud take adds none.
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].kind, "clipping");
  EXPECT_EQ(full[0].clip_ids, (std::vector<ClipId>{a.id, b.id}));
  ASSERT_TRUE(full[0].at.has_value());
  // The tone starts 1 s into the file, and clip `a` plays the file from its start at 0, so the
  // first flat top falls just after 1 s on the timeline. The tolerance is 5 ms, about one cycle at
  // 220 Hz.
  EXPECT_NEAR(static_cast<double>(full[0].at->us), 1.0 * s, 5'000);
  ASSERT_TRUE(full[0].text.has_value());
  EXPECT_TRUE(full[0].text->starts_with("cut.wav is cut off at full scale (peak 0.0 dBFS"))
      << *full[0].text;
  EXPECT_TRUE(qm_mcp::export_check::run_export_check(
                  p, false, std::vector<qm_mcp::export_check::RemoteDrive>{})
                  .empty());
}

// Values a command brings into range rather than refuses: each answer is ok and says what it
// kept, and the project holds what it says.
TEST_F(Checks, KeptInRangeValuesAreNamedInTheAnswer) {
  // The clip lasts 4 s, so half of it, the limit for each fade below, is 2 s.
  Clip voice = clip_at(0, 4 * s, TrackKind::Microphone);
  voice.kind = ClipKind::MicrophoneAudio;
  const std::string id = voice.id.to_string();
  const json custom = {
      {"low_cut", 80}, {"threshold", -24}, {"ratio", 3}, {"makeup", 3}, {"deess", 0.5}};
  // Changes one value of a custom voice whose other values are all in range, so the note can name
  // only that one.
  const auto voice_with = [&](const char* key, double value) {
    json c = custom;
    c[key] = value;
    return json{{"clip_ids", {id}}, {"voice", {{"preset", "custom"}, {"custom", c}}}};
  };
  // `kept` is the middle of the note, between "Kept in range: " and the full stop. Names are
  // written from what the tool was given: clip_set_voice says "custom.…", lane_set_mix says
  // "voice.custom.…". When two values are changed, both appear, joined by a comma.
  const struct Case {
    const char* tool;
    json args;
    std::string kept;
  } cases[] = {
      {"clip_set_voice", voice_with("deess", 5), "custom.deess 5 → 1"},
      {"clip_set_voice", voice_with("makeup", 1e9), "custom.makeup 1e+09 → 24"},
      {"clip_set_voice", voice_with("ratio", -5), "custom.ratio -5 → 1"},
      {"clip_set_voice",
       {{"clip_ids", {id}}, {"voice", {{"preset", "podcast"}, {"amount", 3}}}},
       "amount 3 → 1"},
      {"lane_set_mix",
       {{"track", "microphone"},
        {"lane_index", 0},
        {"voice", {{"preset", "custom"}, {"custom", {{"high_cut", 500}}}}}},
       "voice.custom.high_cut 500 → 1000"},
      {"project_set_presentation", {{"mix", {{"loudness", 1e9}}}}, "mix.loudness 1e+09 → -5"},
      {"project_set_presentation", {{"mix", {{"loudness", 0}}}}, "mix.loudness 0 → -5"},
      {"project_set_presentation", {{"mix", {{"loudness", -100}}}}, "mix.loudness -100 → -40"},
      {"project_set_presentation", {{"mix", {{"peak", 3}}}}, "mix.peak 3 → 0"},
      {"project_set_presentation", {{"mix", {{"peak", -30}}}}, "mix.peak -30 → -12"},
      {"clip_set_fades",
       {{"clip_ids", {id}}, {"fade_in", 10 * s}, {"fade_out", 3 * s}},
       "fade_in 10000000 µs → 2000000 µs (half of clip " + id +
           "), fade_out 3000000 µs → 2000000 µs (half of clip " + id + ")"},
  };
  for (const Case& c : cases) {
    // A new host for each case, so a value kept by one command can't affect the next.
    qm_mcp::MemoryHost host(tools_support::project_with({voice}));
    const json got = answer(host, c.tool, c.args);
    EXPECT_EQ(got.value("ok", false), true) << c.tool << " " << c.args.dump();
    EXPECT_EQ(got.value("note", ""), "Kept in range: " + c.kept + ".") << c.args.dump();
  }
  // Values within range answer no note.
  qm_mcp::MemoryHost host(tools_support::project_with({voice}));
  const json plain = answer(host, "clip_set_voice", voice_with("deess", 0.5));
  EXPECT_FALSE(plain.contains("note")) << plain.dump();
  const json mix = answer(host, "project_set_presentation", {{"mix", {{"loudness", -14}}}});
  EXPECT_FALSE(mix.contains("note")) << mix.dump();
  EXPECT_EQ(project_of(host).presentation.mix.loudness, -14.0f);
}

TEST_F(Checks, ContrastRatioMatchesTheWcagFigures) {
  using qm_mcp::layout_check::contrast_ratio;
  // The ratio is (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21.
  EXPECT_NEAR(*contrast_ratio("#FFFFFF", "#000000"), 21.0, 1e-9);
  EXPECT_NEAR(*contrast_ratio("#777777", "#FFFFFF"), 4.48, 0.01);
  EXPECT_NEAR(*contrast_ratio("#595959", "#000000"), 3.0, 0.02);
  // A colour that can't be read gives an empty result, so callers must check it before using the
  // number.
  EXPECT_FALSE(contrast_ratio("banana", "#000000"));
}

TEST_F(Checks, DesignReviewAnswerFixAndApply) {
  Project p = tools_support::project_with();
  auto talk = media_entry("/footage/talk.mp4", true);
  p.media.push_back(talk);
  p.timeline.clips = {video(talk.id, 0, 6 * s),
                      title("Welcome", {0.25f, 0.4f, 0.5f, 0.2f}, 0, 3 * s)};
  // 20 px is under the 32 px that the fix is expected to reach; the title stays at index 1, where
  // the fixed project is read below.
  text_of(p.timeline.clips[1]).size = 20;
  qm_mcp::MemoryHost host(p);
  // Collects rule names into a set, so these checks ask whether a rule is present and not how
  // often.
  const auto rules = [](const json& list) {
    std::set<std::string> out;
    for (const json& n : list) out.insert(n.at("rule"));
    return out;
  };

  // Reviewing without remembering keeps the history out of the answer, so the same call can be
  // compared for equality further down.
  const json review = answer(host, "design_review", {{"remember", false}});
  for (const char* key : {"score", "grade", "verdict", "brief_read_from", "defects", "suggestions",
                          "set_aside", "how"})
    EXPECT_TRUE(review.contains(key)) << key;
  EXPECT_EQ(review.at("brief_read_from"), json::array());
  ASSERT_TRUE(rules(review.at("defects")).contains("text_too_small")) << review.dump();
  for (const json& d : review.at("defects"))
    if (d.at("rule") == "text_too_small") {
      EXPECT_EQ(d.at("kind"), "defect");
      EXPECT_EQ(d.at("action"), "auto");
      EXPECT_EQ(d.at("evidence"), "20 px text is hard to read on a phone.");
    }
  EXPECT_NE(review.at("grade"), "A");
  // apply without fix is the plain review, and changes nothing.
  EXPECT_EQ(answer(host, "design_review", {{"apply", true}, {"remember", false}}), review);
  EXPECT_EQ(project_of(host), p);

  // `fix` alone only counts the changes; the project must still equal the original after it.
  const json fix = answer(host, "design_review", {{"fix", true}});
  ASSERT_GE(fix.at("would_change").get<int>(), 1) << fix.dump();
  EXPECT_EQ(project_of(host), p);

  const json applied = answer(host, "design_review", {{"fix", true}, {"apply", true}});
  // The number applied must match the number announced, so both calls have to work from the same
  // set of fixes.
  EXPECT_EQ(applied, (json{{"applied", fix.at("would_change")}}));
  const Project fixed = project_of(host);
  EXPECT_GE(std::get<TextContent>(*fixed.timeline.clips[1].content).size, 32.0f);
  EXPECT_FALSE(rules(answer(host, "design_review", {{"remember", false}}).at("defects"))
                   .contains("text_too_small"));
  // One undo step takes every fix away.
  ASSERT_FALSE(is_error(call(host, "history_undo")));
  // Compares the whole project, so a fix split over several undo steps would leave a difference
  // here.
  EXPECT_EQ(project_of(host), p);
}

TEST_F(Checks, DesignReviewBriefSetsTasteAsideAndRemembersRecentVideos) {
  Project p = tools_support::project_with();
  p.metadata.title = "Launch";
  p.timeline.clips = {title("Launch day", {0.25f, 0.4f, 0.5f, 0.2f}, 0, 10 * s),
                      title("Today", {0.25f, 0.7f, 0.5f, 0.1f}, 0, 10 * s)};
  // Two different families, so the history entry at the end has two fonts to list and the later
  // video has something to repeat.
  text_of(p.timeline.clips[0]).font = "Inter";
  text_of(p.timeline.clips[1]).font = "Lora";
  qm_mcp::MemoryHost host(p);
  const auto rules = [](const json& list) {
    std::set<std::string> out;
    for (const json& n : list) out.insert(n.at("rule"));
    return out;
  };
  const json plain = answer(host, "design_review", {{"remember", false}});
  // Neither title has music under it, so the suggestion appears as long as no brief speaks against
  // it.
  EXPECT_TRUE(rules(plain.at("suggestions")).contains("no_music")) << plain.dump();
  EXPECT_TRUE(plain.at("set_aside").empty());

  const json asked =
      answer(host, "design_review", {{"brief", "A silent teaser"}, {"remember", false}});
  // The note moves rather than disappears: it leaves the suggestions and turns up in set_aside
  // with the words of the brief that put it there.
  EXPECT_FALSE(rules(asked.at("suggestions")).contains("no_music"));
  ASSERT_TRUE(rules(asked.at("set_aside")).contains("no_music")) << asked.dump();
  for (const json& n : asked.at("set_aside"))
    if (n.at("rule") == "no_music") {
      EXPECT_EQ(n.at("why"), "the brief asks for no music (\"silent\")");
    }
  EXPECT_EQ(asked.at("brief_read_from"), json::array({"brief"}));
  // Negated, the wish counts for nothing.
  EXPECT_TRUE(
      rules(answer(host, "design_review", {{"brief", "not silent at all"}, {"remember", false}})
                .at("suggestions"))
          .contains("no_music"));

  // Another video with the same two type families repeats this one once it was remembered.
  Project again = p;
  // A new id makes the copy count as another video, since the history is keyed by project id.
  again.id = qm_core::rec::Uuid::random();
  qm_mcp::MemoryHost other(again);
  // Every review so far passed `remember` as false, so nothing has been stored yet to compare
  // with.
  EXPECT_FALSE(rules(answer(other, "design_review", {{"remember", false}}).at("suggestions"))
                   .contains("same_as_recent"));
  (void)answer(host, "design_review");
  // Only a review that remembers reads the history.
  EXPECT_FALSE(rules(answer(other, "design_review", {{"remember", false}}).at("suggestions"))
                   .contains("same_as_recent"));
  // `remember` is on when it isn't given, so this review reads what the plain review of the first
  // project stored.
  const json repeated = answer(other, "design_review");
  ASSERT_TRUE(rules(repeated.at("suggestions")).contains("same_as_recent")) << repeated.dump();
  for (const json& n : repeated.at("suggestions"))
    if (n.at("rule") == "same_as_recent") {
      EXPECT_EQ(n.at("evidence"), "It reuses \"Launch\"'s font Inter, font Lora.");
    }
  // The history file is the one the desktop shares: this project's entry, compact.
  std::ifstream in(qm_core::folders::data_dir() / "design-history.json");
  const json history = json::parse(in);
  ASSERT_TRUE(history.contains(p.id.to_string())) << history.dump();
  // An entry is an array read by position: the title is at 0 and the list of fonts at 2, so a
  // changed order breaks readers of the shared file.
  EXPECT_EQ(history[p.id.to_string()][0], "Launch");
  EXPECT_EQ(history[p.id.to_string()][2], json::array({"font Inter", "font Lora"}));
}

}  // namespace tools_checks_test
