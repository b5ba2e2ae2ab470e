// The lesson template, made from a topic: how its blanks read, the fill check, the aspect the
// brief asks for, the check table, the build as one undo step with its template record, the
// replace rule, and a built lesson exported and read back with ffprobe.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/project_template/template_steps.hpp"
#include "tools_support.hpp"

namespace tools_lesson_template_test {

namespace fs = std::filesystem;
namespace pt = qm_mcp::project_template;
namespace tpl = qm_core::catalog::project_template;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Tools are run by name through the dispatcher, so what comes back is the tool's wrapped answer.
// Use is_error to test it, then first_json or first_text to read its contents.
json call(qm_mcp::ToolHost& host, const char* tool, const json& args) {
  return qm_mcp::dispatch::call_tool(host, tool, args);
}

// The baseline that passes the fill check: a five-word question, four steps of three to five
// words, a recap and an end line. Tests that want a fault change one blank of this, so an edit
// here must keep every blank within its limits.
json good_scenes() {
  return json{{"hook", {{"question", "How does a rainbow form?"}}},
              {"steps",
               {{"steps",
                 {"Sunlight hits raindrops", "Each drop bends the light", "The colours split apart",
                  "You see the arc"}}}},
              {"recap", {{"line", "Raindrops split sunlight into its colours"}}},
              {"end", {{"line", "Look for one after the next shower"}}}};
}

// The arguments for the explainer template. Mode check reports on the fill and leaves the project
// as it is; mode build makes the lesson. The brief is where the aspect is read from.
json lesson_args(json scenes, const char* mode, std::string brief = "") {
  return json{{"id", "explainer"},
              {"fill", {{"scenes", std::move(scenes)}}},
              {"mode", mode},
              {"brief", std::move(brief)}};
}

// Turns the JSON the tool would receive into the typed fill that the helper functions take
// directly.
tpl::TemplateFill fill_of(const json& scenes) {
  return qm_core::rec::from_tree<tpl::TemplateFill>(json{{"scenes", scenes}}).value();
}

// Issues marked "severity": "high" anywhere in (a part of) a review's answer, saved designs
// included.
int high_severity(const json& value) {
  // Counts this value if it is a high issue itself, then adds up its children, whether they sit in
  // an array or under an object's keys. The is_object test has to come first, because value()
  // throws on anything that isn't an object.
  int n = 0;
  if (value.is_object() && value.value("severity", "") == "high") ++n;
  if (value.is_structured())
    for (const json& v : value) n += high_severity(v);
  return n;
}

// The document can be reached only inside the callback, so the project is copied out for use
// afterwards. If the callback doesn't run, copy stays empty and value() throws.
Project project_of(qm_mcp::ToolHost& host) {
  std::optional<Project> copy;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    copy = d.project();
    return json(nullptr);
  });
  return copy.value();
}

TEST(LessonTemplate, BlanksReadAsListsAndTexts) {
  // One scene whose blanks hold each shape a caller might send: a text, an array with stray items,
  // a number, white space and a pair of strings.
  const tpl::TemplateFill fill = fill_of(json{{"s",
                                               {{"text_list", "a,  b\n\nc ,"},
                                                {"array", {" a ", "", 3, "b"}},
                                                {"number", 4},
                                                {"blank", "   "},
                                                {"pair", {"one two", "three"}}}}});
  using V = std::vector<std::string>;
  // A text is split at commas and line breaks, each piece is trimmed and empty pieces are dropped,
  // so "a,  b\n\nc ," gives three items.
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "text_list"), (V{"a", "b", "c"}));
  // In an array, items that are empty or not strings are dropped: the 3 is left out and not turned
  // into "3".
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "array"), (V{"a", "b"}));
  // A number, a missing blank and a missing scene all read as an empty list, so the caller needs
  // one test for all three.
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "number"), V{});
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "absent"), V{});
  EXPECT_EQ(pt::lesson_list_fill(fill, "other", "array"), V{});
  // White space alone counts as no text, just as a number does. The fill check can then report
  // either as missing.
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "blank"), std::nullopt);
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "number"), std::nullopt);
  // Read as a single text, an array is joined with a comma and a space.
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "pair"), "one two, three");
  // A text read as a text keeps its commas, line breaks and spacing; splitting is done by the list
  // reader alone.
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "text_list"), "a,  b\n\nc ,");
}

TEST(TemplateSteps, ListsSummariesJoiningWordsKeysAndIds) {
  using V = std::vector<std::string>;
  // The same splitting rules, tested on the shared helper without a fill around it.
  EXPECT_EQ(pt::split_list_text(json("a,\n\n b  , c,")), (V{"a", "b", "c"}));
  EXPECT_EQ(pt::split_list_text(json("\u00a0x\u3000")), V{"x"}) << "Unicode white space is trimmed";
  EXPECT_EQ(pt::split_list_text(json(4)), V{});
  EXPECT_EQ(pt::split_list_text(json::array({" a ", 3, "", "b"})), (V{"a", "b"}));

  // Two scenes share the role hook, to show which name is used when a role is looked up.
  tpl::ProjectTemplate t;
  for (const auto& [id, role] :
       {std::pair{"Opening", "hook"}, {"Second", "hook"}, {"Close", "end"}}) {
    tpl::TemplateScene scene;
    scene.id = id;
    scene.role = role;
    t.scenes.push_back(scene);
  }
  // The roles and ids cover each lookup: a number as id, an id the catalogue doesn't have along
  // with a role the template doesn't have, and a real preset.
  const json scenes = json::array({
      json{{"id", 7}, {"role", "hook"}},
      json{{"id", "not.an.item"}, {"role", "middle"}, {"fill", {{"line", "Hi"}}}},
      json{{"id", "text.explainer.icon_step"}, {"role", "end"}},
  });
  struct Row {
    const char* what;
    std::vector<double> seconds;
    json expected;
  };
  // The display name is looked up in the catalogue, so the expected row below stays right if the
  // preset is renamed.
  const auto* icon = qm_core::catalog::presets::find("text.explainer.icon_step");
  ASSERT_NE(icon, nullptr);
  // There is one row for each length given, so two lengths for three scenes give two rows and no
  // lengths give none. Seconds are rounded to one decimal: 2.25 becomes 2.3 and 2.24 becomes 2.2.
  // A role missing from the template stands in for the scene's name, and an unknown id is shown as
  // it is. A NaN length becomes null, since JSON has no such number.
  const Row rows[] = {
      {"a role listed twice takes the first scene's name; a number id is no shot",
       {2.25, 2.24},
       json::array({json{{"scene", "Opening"}, {"shot", ""}, {"says", nullptr}, {"seconds", 2.3}},
                    json{{"scene", "middle"},
                         {"shot", "not.an.item"},
                         {"says", {{"line", "Hi"}}},
                         {"seconds", 2.2}}})},
      {"a length that isn't finite; the catalogue item's name",
       {1.0, 1.0, std::nan("")},
       json::array({json{{"scene", "Opening"}, {"shot", ""}, {"says", nullptr}, {"seconds", 1.0}},
                    json{{"scene", "middle"},
                         {"shot", "not.an.item"},
                         {"says", {{"line", "Hi"}}},
                         {"seconds", 1.0}},
                    json{{"scene", "Close"},
                         {"shot", icon->name},
                         {"says", nullptr},
                         {"seconds", nullptr}}})},
      {"no lengths", {}, json::array()},
  };
  for (const Row& r : rows)
    EXPECT_EQ(pt::lesson_scene_summaries(scenes, r.seconds, t), r.expected) << r.what;
  EXPECT_EQ(pt::lesson_default_music(), "minimal");

  // The joining words here are AND at index 2, with at 4 and to at 6.
  const V words{"Ship", "faster", "AND", "sleep", "with", "less", "to", "do"};
  // from and to bound the search, with to left out. The seed is the best found so far, given as
  // distance and then index, so a word must be strictly nearer to replace it.
  struct Join {
    const char* what;
    std::size_t from, to, target;
    pt::JoiningWord seed;
    std::size_t distance, index;
  };
  // For target 3, AND and with are both one word away and the earlier index wins. With the range 0
  // to 4, index 4 is outside it, so target 4 falls back to AND at distance 2. A seed at distance 0
  // can't be beaten.
  const Join joins[] = {
      {"the joining word at the target, any case", 0, 8, 4, {99, 4}, 0, 4},
      {"a tie between AND and with: the earlier", 0, 8, 3, {99, 3}, 1, 2},
      {"the range's end is left out", 0, 4, 4, {99, 4}, 2, 2},
      {"to past the range's end", 0, 6, 6, {99, 0}, 2, 4},
      {"a seed nearer than every word stays", 0, 8, 1, {0, 1}, 0, 1},
      {"no joining word: the seed", 0, 2, 1, {99, 1}, 99, 1},
  };
  for (const Join& j : joins) {
    const auto got = pt::nearest_joining_word(words, j.from, j.to, j.target, j.seed);
    EXPECT_EQ(got.distance, j.distance) << j.what;
    EXPECT_EQ(got.index, j.index) << j.what;
  }

  // 1.5 is exact in binary, so it survives the change from float to JSON unaltered. The NaN shows
  // that a value that isn't finite is written as null.
  const std::array<qm_mcp::template_promo::KeySpec, 2> keys{
      {{0, 1.5f, "ease_out"}, {250'000, std::nanf(""), "linear"}}};
  EXPECT_EQ(
      qm_mcp::template_promo::keyframe_keys_json(keys),
      json::parse(
          R"([{"time":0,"value":1.5,"easing":"ease_out"},{"time":250000,"value":null,"easing":"linear"}])"));
  // The two clips are alike in time and track, so only their ids and their order can tell the
  // results apart.
  const auto a = tools_support::clip_at(0, 1'000'000, qm_core::model::clip::TrackKind::Titles);
  const auto b = tools_support::clip_at(0, 1'000'000, qm_core::model::clip::TrackKind::Titles);
  const std::array clips{a, b};
  EXPECT_EQ(pt::clip_id_texts(clips), (V{a.id.to_string(), b.id.to_string()}));
}

TEST(TemplateSteps, TheUseIsRecordedUnlessTheBuildSaidNo) {
  tpl::ProjectTemplate t;
  t.id = "explainer";
  t.version = 3;
  const tpl::TemplateFill fill = fill_of(json{{"hook", {{"question", "Why?"}}}});
  // Wraps a text as a tool's answer does: a content array with one text block.
  const auto answer = [](std::string text) {
    return json{{"content", {{{"type", "text"}, {"text", std::move(text)}}}}};
  };
  // result is what the build tool answered, report is what should be read out of it, and recorded
  // is whether the project should carry the template record.
  struct Case {
    const char* what;
    json result;
    json report;
    bool recorded;
  };
  // Only an explicit ok of false stops the record. An answer without ok, one that isn't JSON and
  // one with no text at all are each taken as a build that went through.
  const Case cases[] = {
      {"ok false: nothing recorded", answer(R"({"ok":false,"fix":[]})"),
       json::parse(R"({"ok":false,"fix":[]})"), false},
      {"ok true", answer(R"({"ok":true})"), json::parse(R"({"ok":true})"), true},
      {"no ok", answer(R"({"scenes":2})"), json::parse(R"({"scenes":2})"), true},
      {"a report that isn't JSON counts as null", answer("built it"), nullptr, true},
      {"no text block", json::object(), nullptr, true},
  };
  for (const Case& c : cases) {
    // A new host for each case, so a record left by one can't make the next one pass.
    qm_mcp::MemoryHost host(tools_support::project_with({}));
    const auto got = pt::record_template_use(c.result, t, 7, "A brief", fill, host);
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error();
    EXPECT_EQ(*got, c.report) << c.what;
    const auto& use = project_of(host).presentation.template_use;
    // After this the two agree, so skipping when there is no record can't hide one that should
    // have been made.
    ASSERT_EQ(use.has_value(), c.recorded) << c.what;
    if (!use) continue;
    EXPECT_EQ(use->id, "explainer");
    EXPECT_EQ(use->version, 3u);
    EXPECT_EQ(use->seed, 7u);
    EXPECT_EQ(use->brief, "A brief");
  }
  // With no project there is nowhere to write the record, so an error comes back and not a report.
  qm_mcp::MemoryHost none;
  EXPECT_FALSE(pt::record_template_use(answer("{}"), t, 7, "", fill, none).has_value());
}

TEST(LessonTemplate, TheFillCheckNamesEachBlankAtFault) {
  using Items = std::vector<std::pair<std::string, std::string>>;  // slot, problem
  struct Case {
    const char* what;
    json change;  // merged into the good scenes, by scene
    Items fix;    // the blank check's items, which come first
  };
  // Seven words pass and eight are too long, though the advice asks for two to six. A fault of the
  // whole list comes before those of single steps, which are named by an index from zero. The text
  // "Light enters, it bends\nColours split" splits at the comma as well as the line break, giving
  // three steps, which is enough. "Look up" and "then down" are counted together as four words.
  const Case cases[] = {
      {"a step of seven words passes",
       {{"steps", {{"steps", {"one two three four five six seven", "b c", "d e"}}}}},
       {}},
      {"a step of eight words is too long, with the count also wrong",
       {{"steps", {{"steps", {"one two three four five six seven eight", "b c"}}}}},
       {{"steps.steps", "count"}, {"steps.steps[0]", "too_long"}}},
      {"steps as one text of two lines",
       {{"steps", {{"steps", "Light enters, it bends\nColours split"}}}},
       {}},
      {"an empty required list",
       {{"steps", {{"steps", json::array()}}}},
       {{"steps.steps", "missing"}}},
      {"a number for a required text",
       {{"hook", {{"question", 5}}}},
       {{"hook.question", "missing"}}},
      {"too few words", {{"hook", {{"question", "Why?"}}}}, {{"hook.question", "length"}}},
      {"two strings joined count their words", {{"end", {{"line", {"Look up", "then down"}}}}}, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from the good fill and replaces whole blanks, so a fault can come only from
    // what the case changed.
    json scenes = good_scenes();
    for (auto& [scene, blanks] : c.change.items())
      for (auto& [blank, value] : blanks.items()) scenes[scene][blank] = value;
    qm_mcp::MemoryHost host(tools_support::project_with({}));
    const json answer =
        first_json(call(host, "project_template_build", lesson_args(scenes, "check")));
    Items got;
    // A missing fix list is read as empty, so that an answer without one can be compared like the
    // rest.
    for (const json& item : answer.value("fix", json::array()))
      got.emplace_back(item.at("slot"), item.at("problem"));
    // The scenes check may add its own findings after the blank check's.
    if (got.size() > c.fix.size() && !c.fix.empty()) got.resize(c.fix.size());
    EXPECT_EQ(got, c.fix) << c.what << ": " << answer.dump();
    // ok must agree with the list: true exactly when no fault is expected.
    EXPECT_EQ(answer.at("ok"), c.fix.empty()) << c.what;
  }
  qm_mcp::MemoryHost host(tools_support::project_with({}));
  json scenes = good_scenes();
  // An empty text splits into no steps, so it is reported as missing and not as a wrong count.
  scenes["steps"]["steps"] = "";
  const json missing =
      first_json(call(host, "project_template_build", lesson_args(scenes, "check")));
  // The advice joins the blank's own instruction with the count and the form the answer should
  // take, so whoever fills it can correct it from this text alone.
  EXPECT_EQ(missing.at("fix")[0].at("do"),
            "The steps in order, 2 to 6 words each, from what's widely known about the subject. No "
            "statistics. Give 3 to 5, as a list of strings.");
  EXPECT_EQ(missing.at("next"), "Fix each one and call again with mode check.");
}

TEST(LessonTemplate, TheCheckTableAndTheAspectChangeNothing) {
  // Each brief is paired with the aspect it should give. When a brief says both square and reel,
  // the tall shape wins; when it names no shape, the lesson is wide.
  const std::pair<const char*, const char*> briefs[] = {
      {"The history of rainbows", "9:16"},  // "history" holds "story"
      {"A square reel about rain", "9:16"},
      {"Make it square", "1:1"},
      {"How rainbows form", "16:9"},
  };
  // All the briefs go to one host, so the project stays the same and only the brief differs
  // between calls.
  qm_mcp::MemoryHost host(tools_support::project_with({}));
  const Project before = project_of(host);
  json first;
  for (const auto& [brief, aspect] : briefs) {
    const json answer = first_json(
        call(host, "project_template_build", lesson_args(good_scenes(), "check", brief)));
    ASSERT_EQ(answer.at("ok"), true) << answer.dump();
    EXPECT_EQ(answer.at("aspect"), aspect) << brief;
    EXPECT_EQ(answer.at("next"),
              "Show this to the person. Build with mode build when they agree, unless they said "
              "just build.");
    const json& rows = answer.at("scenes");
    // The fill has four scenes, so there are at least four rows; the test leaves room for more and
    // fixes just the first and the last.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows.front().at("scene"), "hook");
    EXPECT_EQ(rows.back().at("scene"), "end");
    for (const json& row : rows) {
      EXPECT_TRUE(row.at("seconds").is_number()) << row.dump();
      EXPECT_FALSE(row.at("shot").get<std::string>().empty()) << row.dump();
    }
    // The same project picks the same shots every time.
    if (first.is_null()) first = rows;
    EXPECT_EQ(rows, first) << brief;
  }
  // Comparing the whole project after four checks shows that check mode left nothing behind, not
  // even a template record.
  EXPECT_EQ(project_of(host), before);
}

TEST(LessonTemplate, TheBuildIsOneUndoStepWithItsTemplateRecord) {
  // A timeline that already has a clip is not built over. The refusal is an ordinary answer with
  // ok false, and it tells the caller to ask before sending replace: true.
  qm_mcp::MemoryHost busy(tools_support::project_with({tools_support::clip_at(0, 1'000'000)}));
  EXPECT_EQ(first_json(call(busy, "project_template_build", lesson_args(good_scenes(), "build"))),
            (json{{"ok", false},
                  {"fix",
                   {{{"slot", "replace"},
                     {"problem", "timeline_has_other_clips"},
                     {"do", "Ask the person, then call again with replace: true."}}}},
                  {"next", "Fix it and call again."}}));

  qm_mcp::MemoryHost host(tools_support::project_with({}));
  // The number of undo steps is taken before the build, so the test measures what the build adds
  // and doesn't assume the history starts empty.
  const std::size_t depth = [&] {
    std::size_t n = 0;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      n = d.undo_steps().size();
      return json();
    });
    return n;
  }();
  const json built = call(host, "project_template_build", lesson_args(good_scenes(), "build"));
  ASSERT_FALSE(is_error(built)) << first_text(built);
  const json report = first_json(built);
  // A report without ok counts as success, the same rule that decides whether the template use is
  // recorded.
  EXPECT_NE(report.value("ok", true), false) << report.dump();
  EXPECT_EQ(report.at("template"), "explainer");
  EXPECT_EQ(report.at("next"), "Tell the person what you made. Export only if they asked.");
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    // Exactly one more step, although the build adds clips and a template record: a single undo
    // takes back both together.
    EXPECT_EQ(d.undo_steps().size(), depth + 1);
    EXPECT_EQ(d.undo_steps().back().label, "Build: Explainer");
    const auto& use = d.project().presentation.template_use;
    // ASSERT returns without a value, which won't compile in a lambda that must return an Answer.
    // The check is therefore an EXPECT, with an if to guard the reads.
    EXPECT_TRUE(use.has_value());
    if (use) {
      EXPECT_EQ(use->id, "explainer");
      // The expected fill goes through the typed form and back, so both sides have the same shape
      // when compared.
      EXPECT_EQ(use->fill, qm_core::rec::to_tree(fill_of(good_scenes())));
    }
    EXPECT_FALSE(d.project().timeline.clips.empty());
    return json();
  });
}

TEST(LessonTemplate, NoLooksTextureWritesSampleWordsOverTheLesson) {
  // Each look lays a texture over the whole video; its preset's sample text must stay out.
  for (const char* direction : {"aurora", "midnight-tech", "signal", "warm-film", "pop-block"}) {
    qm_mcp::MemoryHost host(tools_support::project_with({}));
    // A single recap scene is enough, because the texture comes from the direction and not from
    // the scenes. Calling scenes_build directly lets the test name the look, which a lesson takes
    // from its project's seed.
    const json built = call(host, "scenes_build",
                            {{"aspect", "16:9"},
                             {"explains", true},
                             {"direction", direction},
                             {"scenes",
                              {{{"id", "text.explainer.recap"},
                                {"role", "recap"},
                                {"fill", {{"text", "Raindrops split sunlight into colours"}}}}}}});
    ASSERT_FALSE(is_error(built)) << direction << ": " << first_text(built);
    const Project p = project_of(host);
    // Without this, a build that made no clips would pass, as the loop below would have nothing to
    // look at.
    ASSERT_FALSE(p.timeline.clips.empty()) << direction;
    for (const auto& c : p.timeline.clips)
      EXPECT_NE(c.label.value_or(""), "Make it move") << direction;
  }
}

// Points the data, activity and settings files into the given folder, replacing any values already
// set. The environment belongs to the whole process, so this must run before a host that reads it
// is made. It returns a value only so that it can be called from a member initialiser.
bool point_files_at(const fs::path& dir) {
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("QM_ACTIVITY_FILE", (dir / "activity.jsonl").c_str(), 1);
  ::setenv("QM_SETTINGS_FILE", (dir / "settings.json").c_str(), 1);
  return true;
}

// A lesson built in a package of its own, the project's id (and so its seed and look) given.
class LessonInPackage {
 public:
  // The project gets its fixed id before the package is written, because the seed and look follow
  // from the id. A constructor can't use ASSERT, so a failure is noted with EXPECT and left for
  // the test to catch through opened().
  explicit LessonInPackage(std::string_view project_id)
      : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}),
        own_files_(point_files_at(dir_.path())),
        host_{dir_.path() / "Projects", dir_.path() / "Exports"} {
    Project p = tools_support::project_with({});
    p.id = qm_core::rec::Uuid::parse(project_id).value();
    auto package = qm_library::package::create_project_package(dir_.path() / "Projects", p);
    EXPECT_TRUE(package.has_value());
    // A package that couldn't be created is not opened, and opened_ keeps its false.
    if (package) opened_ = !is_error(call(host_, "project_open", {{"path", package->string()}}));
  }
  bool opened() const { return opened_ && own_files_; }
  qm_mcp::offline::FileHost& host() { return host_; }

 private:
  // The order of these members matters, since they are built from top to bottom: the folder first,
  // then the guard over the variables, then the change to them, and last the host that works with
  // them. They are destroyed in reverse, so the host is gone before its folder.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  bool own_files_;
  qm_mcp::offline::FileHost host_;
  bool opened_ = false;
};

// Of these project ids, the seeds pick the looks signal, midnight-tech, warm-film and aurora.
constexpr std::array<std::string_view, 4> kLookIds{
    "1e550000-0000-4000-8000-000000000000", "1e550000-0000-4000-8000-000000000001",
    "1e550000-0000-4000-8000-000000000002", "1e550000-0000-4000-8000-000000000004"};

TEST(LessonTemplate, OnEveryLookTheReviewFindsNoHighDefectAndMusicIsUnderIt) {
  // Drawing is pinned to lavapipe, Mesa's software Vulkan driver, so the frames the review looks
  // at don't depend on the machine's graphics card.
  qm_engine::gpu::testing::pin_lavapipe();
  // Holds each lesson's backdrop as text. Equal backdrops fall together, so the size at the end is
  // the number of different looks.
  std::set<std::string> looks;
  for (const std::string_view id : kLookIds) {
    // Every id gets its own package and host, and they are torn down before the next one starts.
    LessonInPackage lesson(id);
    ASSERT_TRUE(lesson.opened()) << id;
    const json built =
        call(lesson.host(), "project_template_build", lesson_args(good_scenes(), "build"));
    ASSERT_FALSE(is_error(built)) << id << ": " << first_text(built);
    const Project after = project_of(lesson.host());
    // A lesson without a backdrop would make the next line read an empty optional.
    ASSERT_TRUE(after.backdrop.has_value()) << id;
    looks.insert(qm_core::rec::to_tree(*after.backdrop).dump());
    // The review, drawing the frames under the words as the tool does, finds no high defect:
    // the step labels in the look's accent were lifted where the textured backdrop swallowed
    // them. The lesson has its mood's built-in track under it, so it is never found silent.
    const json review = call(lesson.host(), "design_review", json::object());
    ASSERT_FALSE(is_error(review)) << first_text(review);
    const json answer = first_json(review);
    EXPECT_EQ(high_severity(answer.at("defects")), 0) << id << ": " << first_text(review);
    EXPECT_TRUE(
        std::any_of(after.timeline.clips.begin(), after.timeline.clips.end(),
                    [](const auto& c) { return c.kind == qm_core::model::clip::ClipKind::Music; }))
        << id;
    // The clip check above shows that music is there; this one shows that the review sees it too
    // and doesn't suggest adding any.
    for (const json& found : answer.at("suggestions"))
      EXPECT_NE(found.at("rule"), "no_music") << id;
  }
  // If a change to how looks are picked gave two ids the same backdrop, the set would hold three
  // entries and not four, and this test would no longer cover every look it is meant to.
  EXPECT_EQ(looks.size(), kLookIds.size()) << "each id should give another look";
}

TEST(LessonTemplate, ABuiltLessonExports) {
  qm_engine::gpu::testing::pin_lavapipe();
  // One look is enough here, as the test above reviews all four; this one goes on to a finished
  // file.
  LessonInPackage lesson(kLookIds[1]);
  ASSERT_TRUE(lesson.opened());
  auto& host = lesson.host();
  const json built = call(host, "project_template_build", lesson_args(good_scenes(), "build"));
  ASSERT_FALSE(is_error(built)) << first_text(built);
  // The design review, through its tool, finds no defect of high severity, and the export
  // needs no accept_review.
  const json review = call(host, "design_review", json::object());
  ASSERT_FALSE(is_error(review)) << first_text(review);
  EXPECT_EQ(high_severity(first_json(review).at("defects")), 0) << first_text(review);
  // Only the width is given, so the height has to follow from the project's shape.
  const json exported =
      call(host, "export_video", {{"format", "webm"}, {"width", 160}, {"fps", 10}});
  // On failure the whole project is printed with the error, as the temp folder it was built in
  // won't be there to look at afterwards.
  ASSERT_FALSE(is_error(exported)) << exported.dump() << "\n"
                                   << first_text(call(host, "project_get", {{"full", true}}));
  const fs::path out = first_json(exported).at("path").get<std::string>();
  const json info = media_tools::probe(out);
  // This is null when the file has no video stream, so it is checked before the sizes are read.
  const json* stream = media_tools::stream_of(info, "video");
  ASSERT_NE(stream, nullptr) << info.dump();
  // A 16:9 lesson at 160 wide is 160 * 9 / 16 = 90 high.
  EXPECT_EQ(stream->value("width", 0), 160);
  EXPECT_EQ(stream->value("height", 0), 90);
  // ffprobe writes the duration as a string. If it is missing, the "0" fails the lower limit below
  // with the probe's output shown, where an empty string would make stod throw.
  const double length = std::stod(info["format"].value("duration", "0"));
  // The limits are wide because the length depends on the shots the seed picks; they catch a
  // lesson cut short or one that runs on.
  EXPECT_GT(length, 10.0) << info.dump();
  EXPECT_LT(length, 45.0) << info.dump();
}

}  // namespace tools_lesson_template_test
