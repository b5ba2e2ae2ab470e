// The lesson template, made from a topic: how its blanks read, the fill check, the aspect the
// brief asks for, the check table, the build as one undo step with its template record, the
// replace rule, and a built lesson exported and read back with ffprobe.
#include <array>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/project_template/project_template.hpp"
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

json call(qm_mcp::ToolHost& host, const char* tool, const json& args) {
  return qm_mcp::dispatch::call_tool(host, tool, args);
}

json good_scenes() {
  return json{{"hook", {{"question", "How does a rainbow form?"}}},
              {"steps",
               {{"steps",
                 {"Sunlight hits raindrops", "Each drop bends the light", "The colours split apart",
                  "You see the arc"}}}},
              {"recap", {{"line", "Raindrops split sunlight into its colours"}}},
              {"end", {{"line", "Look for one after the next shower"}}}};
}

json lesson_args(json scenes, const char* mode, std::string brief = "") {
  return json{{"id", "explainer"}, {"fill", {{"scenes", std::move(scenes)}}}, {"mode", mode},
              {"brief", std::move(brief)}};
}

tpl::TemplateFill fill_of(const json& scenes) {
  return qm_core::rec::from_tree<tpl::TemplateFill>(json{{"scenes", scenes}}).value();
}

// Issues marked "severity": "high" anywhere in a review's answer, saved designs included.
int high_severity(const json& value) {
  int n = 0;
  if (value.is_object() && value.value("severity", "") == "high") ++n;
  if (value.is_structured())
    for (const json& v : value) n += high_severity(v);
  return n;
}

Project project_of(qm_mcp::ToolHost& host) {
  std::optional<Project> copy;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    copy = d.project();
    return json(nullptr);
  });
  return copy.value();
}

TEST(LessonTemplate, BlanksReadAsListsAndTexts) {
  const tpl::TemplateFill fill = fill_of(json{{"s",
                                               {{"text_list", "a,  b\n\nc ,"},
                                                {"array", {" a ", "", 3, "b"}},
                                                {"number", 4},
                                                {"blank", "   "},
                                                {"pair", {"one two", "three"}}}}});
  using V = std::vector<std::string>;
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "text_list"), (V{"a", "b", "c"}));
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "array"), (V{"a", "b"}));
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "number"), V{});
  EXPECT_EQ(pt::lesson_list_fill(fill, "s", "absent"), V{});
  EXPECT_EQ(pt::lesson_list_fill(fill, "other", "array"), V{});
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "blank"), std::nullopt);
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "number"), std::nullopt);
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "pair"), "one two, three");
  EXPECT_EQ(pt::lesson_text_fill(fill, "s", "text_list"), "a,  b\n\nc ,");
}

TEST(LessonTemplate, TheFillCheckNamesEachBlankAtFault) {
  using Items = std::vector<std::pair<std::string, std::string>>;  // slot, problem
  struct Case {
    const char* what;
    json change;  // merged into the good scenes, by scene
    Items fix;    // the blank check's items, which come first
  };
  const Case cases[] = {
      {"a step of seven words passes", {{"steps", {{"steps", {"one two three four five six seven", "b c", "d e"}}}}},
       {}},
      {"a step of eight words is too long, with the count also wrong",
       {{"steps", {{"steps", {"one two three four five six seven eight", "b c"}}}}},
       {{"steps.steps", "count"}, {"steps.steps[0]", "too_long"}}},
      {"steps as one text of two lines", {{"steps", {{"steps", "Light enters, it bends\nColours split"}}}},
       {}},
      {"an empty required list", {{"steps", {{"steps", json::array()}}}}, {{"steps.steps", "missing"}}},
      {"a number for a required text", {{"hook", {{"question", 5}}}}, {{"hook.question", "missing"}}},
      {"too few words", {{"hook", {{"question", "Why?"}}}}, {{"hook.question", "length"}}},
      {"two strings joined count their words", {{"end", {{"line", {"Look up", "then down"}}}}},
       {}},
  };
  for (const Case& c : cases) {
    json scenes = good_scenes();
    for (auto& [scene, blanks] : c.change.items())
      for (auto& [blank, value] : blanks.items()) scenes[scene][blank] = value;
    qm_mcp::MemoryHost host(tools_support::project_with({}));
    const json answer = first_json(call(host, "project_template_build", lesson_args(scenes, "check")));
    Items got;
    for (const json& item : answer.value("fix", json::array()))
      got.emplace_back(item.at("slot"), item.at("problem"));
    // The scenes check may add its own findings after the blank check's.
    if (got.size() > c.fix.size() && !c.fix.empty()) got.resize(c.fix.size());
    EXPECT_EQ(got, c.fix) << c.what << ": " << answer.dump();
    EXPECT_EQ(answer.at("ok"), c.fix.empty()) << c.what;
  }
  qm_mcp::MemoryHost host(tools_support::project_with({}));
  json scenes = good_scenes();
  scenes["steps"]["steps"] = "";
  const json missing = first_json(call(host, "project_template_build", lesson_args(scenes, "check")));
  EXPECT_EQ(missing.at("fix")[0].at("do"),
            "The steps in order, 2 to 6 words each, from what's widely known about the subject. No "
            "statistics. Give 3 to 5, as a list of strings.");
  EXPECT_EQ(missing.at("next"), "Fix each one and call again with mode check.");
}

TEST(LessonTemplate, TheCheckTableAndTheAspectChangeNothing) {
  const std::pair<const char*, const char*> briefs[] = {
      {"The history of rainbows", "9:16"},  // "history" holds "story"
      {"A square reel about rain", "9:16"},
      {"Make it square", "1:1"},
      {"How rainbows form", "16:9"},
  };
  qm_mcp::MemoryHost host(tools_support::project_with({}));
  const Project before = project_of(host);
  json first;
  for (const auto& [brief, aspect] : briefs) {
    const json answer = first_json(call(host, "project_template_build", lesson_args(good_scenes(), "check", brief)));
    ASSERT_EQ(answer.at("ok"), true) << answer.dump();
    EXPECT_EQ(answer.at("aspect"), aspect) << brief;
    EXPECT_EQ(answer.at("next"),
              "Show this to the person. Build with mode build when they agree, unless they said "
              "just build.");
    const json& rows = answer.at("scenes");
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
  EXPECT_EQ(project_of(host), before);
}

TEST(LessonTemplate, TheBuildIsOneUndoStepWithItsTemplateRecord) {
  qm_mcp::MemoryHost busy(tools_support::project_with({tools_support::clip_at(0, 1'000'000)}));
  EXPECT_EQ(first_json(call(busy, "project_template_build", lesson_args(good_scenes(), "build"))),
            (json{{"ok", false},
                  {"fix", {{{"slot", "replace"}, {"problem", "timeline_has_other_clips"},
                            {"do", "Ask the person, then call again with replace: true."}}}},
                  {"next", "Fix it and call again."}}));

  qm_mcp::MemoryHost host(tools_support::project_with({}));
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
  EXPECT_NE(report.value("ok", true), false) << report.dump();
  EXPECT_EQ(report.at("template"), "explainer");
  EXPECT_EQ(report.at("next"), "Tell the person what you made. Export only if they asked.");
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    EXPECT_EQ(d.undo_steps().size(), depth + 1);
    EXPECT_EQ(d.undo_steps().back().label, "Build: Explainer");
    const auto& use = d.project().presentation.template_use;
    EXPECT_TRUE(use.has_value());
    if (use) {
      EXPECT_EQ(use->id, "explainer");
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
    const json built = call(host, "scenes_build",
                            {{"aspect", "16:9"},
                             {"explains", true},
                             {"direction", direction},
                             {"scenes", {{{"id", "text.explainer.recap"},
                                          {"role", "recap"},
                                          {"fill", {{"text", "Raindrops split sunlight into colours"}}}}}}});
    ASSERT_FALSE(is_error(built)) << direction << ": " << first_text(built);
    const Project p = project_of(host);
    ASSERT_FALSE(p.timeline.clips.empty()) << direction;
    for (const auto& c : p.timeline.clips)
      EXPECT_NE(c.label.value_or(""), "Make it move") << direction;
  }
}

bool point_files_at(const fs::path& dir) {
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("QM_ACTIVITY_FILE", (dir / "activity.jsonl").c_str(), 1);
  ::setenv("QM_SETTINGS_FILE", (dir / "settings.json").c_str(), 1);
  return true;
}

// A lesson built in a package of its own, the project's id (and so its seed and look) given.
class LessonInPackage {
 public:
  explicit LessonInPackage(std::string_view project_id)
      : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}),
        own_files_(point_files_at(dir_.path())),
        host_{dir_.path() / "Projects", dir_.path() / "Exports"} {
    Project p = tools_support::project_with({});
    p.id = qm_core::rec::Uuid::parse(project_id).value();
    auto package = qm_library::package::create_project_package(dir_.path() / "Projects", p);
    EXPECT_TRUE(package.has_value());
    if (package) opened_ = !is_error(call(host_, "project_open", {{"path", package->string()}}));
  }
  bool opened() const { return opened_ && own_files_; }
  qm_mcp::offline::FileHost& host() { return host_; }

 private:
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

TEST(LessonTemplate, OnEveryLookTheReviewFindsNothingHighTheStepLabelsIncluded) {
  qm_engine::gpu::testing::pin_lavapipe();
  std::set<std::string> looks;
  for (const std::string_view id : kLookIds) {
    LessonInPackage lesson(id);
    ASSERT_TRUE(lesson.opened()) << id;
    const json built = call(lesson.host(), "project_template_build", lesson_args(good_scenes(), "build"));
    ASSERT_FALSE(is_error(built)) << id << ": " << first_text(built);
    const Project after = project_of(lesson.host());
    ASSERT_TRUE(after.backdrop.has_value()) << id;
    looks.insert(qm_core::rec::to_tree(*after.backdrop).dump());
    // The review, drawing the frames under the words as the tool does, finds no high issue: the
    // step labels in the look's accent were lifted where the textured backdrop swallowed them.
    const json review = call(lesson.host(), "design_review", json::object());
    ASSERT_FALSE(is_error(review)) << first_text(review);
    EXPECT_EQ(high_severity(first_json(review)), 0) << id << ": " << first_text(review);
  }
  EXPECT_EQ(looks.size(), kLookIds.size()) << "each id should give another look";
}

TEST(LessonTemplate, ABuiltLessonExports) {
  qm_engine::gpu::testing::pin_lavapipe();
  LessonInPackage lesson(kLookIds[1]);
  ASSERT_TRUE(lesson.opened());
  auto& host = lesson.host();
  const json built = call(host, "project_template_build", lesson_args(good_scenes(), "build"));
  ASSERT_FALSE(is_error(built)) << first_text(built);
  // The design review, through its tool, finds nothing of high severity.
  const json review = call(host, "design_review", json::object());
  ASSERT_FALSE(is_error(review)) << first_text(review);
  EXPECT_EQ(high_severity(first_json(review)), 0) << first_text(review);
  const json exported = call(host, "export_video", {{"format", "webm"}, {"width", 160}, {"fps", 10}});
  ASSERT_FALSE(is_error(exported)) << exported.dump() << "\n"
                                   << first_text(call(host, "project_get", {{"full", true}}));
  const fs::path out = first_json(exported).at("path").get<std::string>();
  const json info = media_tools::probe(out);
  const json* stream = media_tools::stream_of(info, "video");
  ASSERT_NE(stream, nullptr) << info.dump();
  EXPECT_EQ(stream->value("width", 0), 160);
  EXPECT_EQ(stream->value("height", 0), 90);
  const double length = std::stod(info["format"].value("duration", "0"));
  EXPECT_GT(length, 10.0) << info.dump();
  EXPECT_LT(length, 45.0) << info.dump();
}

}  // namespace tools_lesson_template_test

