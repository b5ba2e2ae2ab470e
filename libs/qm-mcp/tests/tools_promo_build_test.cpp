// The promo's build: the choices made before anything is placed (shots on the pace and beat,
// the ink, the on-screen lines and callouts, the style wheel, word sizes and source positions),
// a build from an ffmpeg recording with an input log that lands as one undo step, passes the
// design review and exports, and a failure at any point of the build leaving the project and its
// history as they were. Every test makes its own files and data folder.
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/forwarding_host.hpp"
#include "support/temp_env.hpp"
#include "tools/project_template/promo_plan.hpp"
#include "tools_support.hpp"

namespace tools_promo_build_test {

namespace fs = std::filesystem;
namespace promo = qm_mcp::template_promo;
namespace tpl = qm_core::catalog::project_template;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t s = 1'000'000;

MediaRef recording(std::int64_t duration, std::uint32_t width = 1920, std::uint32_t height = 1080) {
  MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/rec/" + m.id.to_string() + ".mp4";
  m.kind = MediaKind::video;
  m.duration = Time{duration};
  m.width = width;
  m.height = height;
  return m;
}

tpl::PhraseLine phrase(std::string text, std::int64_t start, std::int64_t end) {
  tpl::PhraseLine l;
  l.text = std::move(text);
  l.start = Time{start};
  l.end = Time{end};
  return l;
}

// ---- the choices before the build ----

TEST(PromoPlan, ShotsFollowThePaceTheBeatAndTheSeed) {
  // Seed 0: the first draw is 0, so the first shot is the shortest.
  auto shots = promo::cut_shots(10 * s, 1.5, 3.0, std::nullopt, 0);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.front(), (promo::Shot{0, 1'500'000}));
  struct Case {
    const char* what;
    std::int64_t length;
    double shortest, longest;
    std::optional<double> beat;
    std::uint64_t seed;
  };
  const Case cases[] = {{"no beat", 30 * s, 2.0, 3.0, std::nullopt, 17},
                        {"a 0.5 s beat", 30 * s, 1.0, 3.0, 0.5, 99},
                        {"a beat longer than the pace", 20 * s, 1.0, 3.0, 2.5, 5},
                        {"a section shorter than a shot", 1 * s, 2.0, 3.0, std::nullopt, 3}};
  for (const Case& c : cases) {
    shots = promo::cut_shots(c.length, c.shortest, c.longest, c.beat, c.seed);
    ASSERT_FALSE(shots.empty()) << c.what;
    std::int64_t at = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      EXPECT_EQ(shots[i].start, at) << c.what << " shot " << i;
      at += shots[i].length;
      if (c.length < promo::seconds_to_us(c.shortest)) continue;
      EXPECT_GE(shots[i].length, promo::seconds_to_us(c.shortest)) << c.what << " shot " << i;
      // Only the last shot takes in a remainder shorter than the shortest shot.
      if (i + 1 < shots.size()) {
        EXPECT_LE(shots[i].length, promo::seconds_to_us(c.longest)) << c.what << " shot " << i;
      } else {
        EXPECT_LT(shots[i].length, promo::seconds_to_us(c.longest + c.shortest)) << c.what;
      }
      // A beat that fits the pace puts every shot but the last on a whole beat.
      if (c.beat && *c.beat <= c.longest && i + 1 < shots.size()) {
        EXPECT_EQ(shots[i].length % promo::seconds_to_us(*c.beat), 0) << c.what << " shot " << i;
      }
    }
    EXPECT_EQ(at, c.length) << c.what;
    // The same seed always cuts the same way.
    EXPECT_EQ(promo::cut_shots(c.length, c.shortest, c.longest, c.beat, c.seed), shots) << c.what;
  }
  EXPECT_TRUE(promo::cut_shots(0, 1.0, 3.0, std::nullopt, 1).empty());
}

TEST(PromoPlan, InkLumaAndSectionLength) {
  struct Ink {
    const char* background;
    float luma;
    const char* ink;
  };
  for (const Ink& c :
       {Ink{"#FFFFFF", 1.0f, "#0B0B12"}, Ink{"#0B0B12", 0.0459f, "#FFFFFF"},
        Ink{"", 0.0f, "#FFFFFF"}, Ink{"###", 0.0f, "#FFFFFF"}, Ink{"#FF", 0.299f, "#FFFFFF"},
        Ink{"#f4f3ef", 0.953f, "#0B0B12"}, Ink{"#+F0000", 0.0176f, "#FFFFFF"},
        Ink{"#zz00ff", 0.114f, "#FFFFFF"}, Ink{"#é00FF", 0.114f, "#FFFFFF"}}) {
    EXPECT_NEAR(promo::background_luma(c.background), c.luma, 0.001f) << c.background;
    EXPECT_EQ(promo::ink_for(c.background), c.ink) << c.background;
  }
  // The app section keeps the whole video (it and the 6 s tail) to the template's 15–25 s.
  // With a voice: the last phrase that fits 19 s, at least 9 s.
  const MediaRef one = recording(4 * s);
  const MediaRef two = recording(50 * s);
  const std::vector<const MediaRef*> both{&one, &two};
  const std::vector<tpl::PhraseLine> lines{phrase("a", 0, 12'300'000), phrase("b", 0, 19'800'000),
                                           phrase("c", 0, 26 * s)};
  EXPECT_EQ(promo::app_length_us(lines, true, both, 15, 25), 12'300'000);
  EXPECT_EQ(promo::app_length_us(std::vector{phrase("a", 0, 5 * s), phrase("b", 0, 8 * s)}, true,
                                 both, 15, 25),
            9 * s);
  EXPECT_EQ(promo::app_length_us(std::vector{phrase("late", 0, 40 * s)}, true, both, 15, 25),
            9 * s);
  // Without: the recordings' total, 9 to 19 s.
  EXPECT_EQ(promo::app_length_us({}, false, both, 15, 25), 19 * s);
  const MediaRef tiny = recording(400'000);
  MediaRef unknown = recording(0);
  unknown.duration.reset();
  EXPECT_EQ(promo::app_length_us({}, false, std::vector<const MediaRef*>{&tiny}, 15, 25), 9 * s);
  EXPECT_EQ(promo::app_length_us({}, false, std::vector<const MediaRef*>{&unknown}, 15, 25), 9 * s);
  // An 8 s recording under a 15–45 s template: 9 s of app, a 15 s video.
  const MediaRef eight = recording(8 * s);
  EXPECT_EQ(promo::app_length_us({}, false, std::vector<const MediaRef*>{&eight}, 15, 45) +
                promo::promo_tail_us,
            15 * s);
  // Where silent footage starts: the time modulo the recording's slack.
  EXPECT_EQ(promo::wrapped_source_in(recording(10 * s), 13 * s, 2 * s), 5 * s);
  EXPECT_EQ(promo::wrapped_source_in(unknown, 13 * s, 2 * s), 0);
  EXPECT_EQ(promo::wrapped_source_in(recording(30 * s), 8 * s, 2 * s), 8 * s);
}

TEST(PromoPlan, OnScreenLinesAndCallouts) {
  using Lines = std::vector<std::string>;
  struct Split {
    const char* line;
    Lines lines;
  };
  const Split splits[] = {
      {"one two three four five in six seven with nine ten",
       {"one two three four five", "in six seven with nine ten"}},
      {"one and three four five six seven eight nine",
       {"one and three four", "five six seven eight nine"}},
      {"one two three four five and seven eight", {"one two three four five", "seven eight"}},
      {"Ship your app in a day", {"Ship your app in a day"}},
      {"Plans FOR teams\nthat move fast every day",
       {"Plans FOR teams", "that move fast every day"}},
  };
  for (const Split& c : splits) EXPECT_EQ(promo::pitch_lines(c.line), c.lines) << c.line;

  using Shots = std::vector<std::size_t>;
  const auto shots_of = [](const std::vector<promo::Callout>& callouts) {
    Shots out;
    for (const auto& c : callouts) out.push_back(c.shot);
    return out;
  };
  const Lines two{"first", "second"};
  EXPECT_EQ(shots_of(promo::place_lines(two, 10)), (Shots{3, 5}));
  EXPECT_EQ(shots_of(promo::place_lines(two, 4)), Shots{});
  EXPECT_EQ(shots_of(promo::place_lines(Lines{"only"}, 12)), (Shots{6}));

  // Phrases starting in shots 2, 4, 5, 9 and 12 of 14: callouts at 4, 9 and 12.
  std::vector<promo::Shot> shots;
  for (std::int64_t i = 0; i < 14; ++i) shots.push_back({i * s, s});
  std::vector<tpl::PhraseLine> spoken;
  for (std::int64_t at : {2, 4, 5, 9, 12})
    spoken.push_back(phrase("the fastest way to ship", at * s + 100'000, at * s + 900'000));
  spoken.push_back(phrase("too short", 13 * s, 13 * s + 500'000));
  EXPECT_EQ(shots_of(promo::speech_callouts(spoken, shots)), (Shots{4, 9, 12}));
  // A phrase of two words, or one in the last shot, makes no callout.
  EXPECT_TRUE(
      promo::speech_callouts(std::vector{phrase("two words", 5 * s, 6 * s)}, shots).empty());
  EXPECT_TRUE(promo::speech_callouts(std::vector{phrase("in the last shot", 13 * s, 14 * s)}, shots)
                  .empty());

  // Halves and sizes count characters, not bytes.
  EXPECT_EQ(promo::callout_halves("alpha beta gamma"),
            (std::pair<std::string, std::string>{"alpha beta", "gamma"}));
  EXPECT_EQ(promo::callout_halves("solo"), (std::pair<std::string, std::string>{"solo", ""}));
  EXPECT_FLOAT_EQ(promo::callout_size("abcdefghij", 1920), 240.0f);
  EXPECT_FLOAT_EQ(promo::callout_size("abcdefgh", 1920), 250.0f);
  EXPECT_FLOAT_EQ(promo::callout_size("abcdefghij", 1080), 135.0f);
  EXPECT_FLOAT_EQ(promo::callout_size("éééééééééé", 1080), 135.0f);
  EXPECT_NEAR(promo::title_size("Quillmonty", 1920), 248.47f, 0.01f);
  EXPECT_FLOAT_EQ(promo::title_size("Go", 1920), 420.0f);
  EXPECT_FLOAT_EQ(promo::title_size("ab cdefg", 1920), promo::title_size("cdefg", 1920));
  EXPECT_FLOAT_EQ(promo::title_size("ab\ncdéfg", 1920), promo::title_size("cdefg", 1920));
  EXPECT_FLOAT_EQ(promo::title_size("   ", 300), 300 * 0.88f / 0.68f);
}

TEST(PromoPlan, TheStyleWheelStartsWhereTheSeedSays) {
  using S = promo::Style;
  struct Case {
    std::uint64_t seed;
    bool gallery;
    std::vector<S> first;
  };
  const Case cases[] = {
      {3,
       true,
       {S::laptop, S::gallery, S::floating_card, S::desktop, S::camera_move, S::stacked_cards,
        S::camera_move, S::laptop}},
      {10,
       false,
       {S::laptop, S::floating_card, S::desktop, S::camera_move, S::stacked_cards, S::camera_move,
        S::laptop}},
      {6, false, {S::camera_move, S::stacked_cards}},
      {6, true, {S::desktop, S::camera_move}},
      {0, true, {S::camera_move, S::stacked_cards, S::camera_move}},
  };
  for (const Case& c : cases) {
    promo::StyleWheel wheel(c.seed, c.gallery);
    std::vector<S> got;
    for (std::size_t i = 0; i < c.first.size(); ++i) got.push_back(wheel.next());
    EXPECT_EQ(got, c.first) << "seed " << c.seed << (c.gallery ? " with" : " without")
                            << " pictures";
  }
}

// ---- builds ----

const char* const kTemplate = "saas-launch-30s";

json build_args(const std::string& footage_name, bool replace = false) {
  return json{{"id", kTemplate},
              {"mode", "build"},
              {"replace", replace},
              {"fill",
               {{"scenes",
                 {{"open",
                   {{"name", footage_name},
                    {"line", "Plan every release with your whole team in one place"}}},
                  {"end", {{"button", "Try it free"}, {"url", "example.com"}}}}}}}};
}

Project project_of(qm_mcp::ToolHost& host) {
  std::optional<Project> copy;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    copy = d.project();
    return json(nullptr);
  });
  return copy.value();
}

std::vector<std::string> undo_labels(qm_mcp::ToolHost& host) {
  std::vector<std::string> out;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    for (const auto& step : d.undo_steps()) out.push_back(step.label);
    return json(nullptr);
  });
  return out;
}

// The data, settings and activity files in a folder of the test's own, fresh for each build, so
// no earlier run's music history or settings change what the build picks.
class OwnFolders {
 public:
  OwnFolders()
      : env_({"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "QM_ACTIVITY_FILE",
              "QM_SETTINGS_FILE"}) {
    fresh();
  }
  void fresh() {
    const fs::path here = dir_.path() / std::to_string(++round_);
    fs::create_directories(here);
    ::setenv("XDG_DATA_HOME", (here / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (here / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (here / "config").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (here / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (here / "settings.json").c_str(), 1);
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  int round_ = 0;
};

// A memory host whose `n`-th use of the project (counted from 0) fails; with none it only
// watches: the first use that left an undo step, the first that left the template record, and
// the one that folded the build into one step.
class FailingHost : public qm_mcp_test::ForwardingHost {
 public:
  FailingHost(Project project, std::optional<std::size_t> fail_at)
      : ForwardingHost(std::move(project)), fail_at_(fail_at) {}
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    const std::size_t n = calls_++;
    if (fail_at_ && n == *fail_at_) return std::unexpected(std::string("the disk is full"));
    auto answer = inner_.with_project(step);
    (void)inner_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      const auto& steps = d.undo_steps();
      if (!steps.empty() && !first_step_) first_step_ = n;
      if (d.project().presentation.template_use && !first_with_use_) first_with_use_ = n;
      if (steps.size() == 1 && steps.front().label.starts_with("Build: ") && !folded_) folded_ = n;
      return json(nullptr);
    });
    return answer;
  }
  std::optional<std::size_t> first_step() const { return first_step_; }
  std::optional<std::size_t> first_with_use() const { return first_with_use_; }
  std::optional<std::size_t> folded() const { return folded_; }

 private:
  std::optional<std::size_t> fail_at_;
  std::size_t calls_ = 0;
  std::optional<std::size_t> first_step_, first_with_use_, folded_;
};

Project promo_project() {
  Project p = tools_support::project_with({tools_support::clip_at(0, 2 * s)});
  MediaRef screen = recording(12 * s, 1280, 720);
  screen.path = "/recordings/app.mp4";
  p.media.push_back(screen);
  return p;
}

TEST(PromoBuild, AFailureAnywhereInTheBuildLeavesNothing) {
  OwnFolders folders;
  Project before = promo_project();
  before.id = qm_core::rec::Uuid::parse("0b5e55ed-0000-4000-8000-0000000000b0").value();
  FailingHost reference(before, std::nullopt);
  const json built = qm_mcp::dispatch::call_tool(reference, "project_template_build",
                                                 build_args("Quillmont", true));
  ASSERT_FALSE(is_error(built)) << first_text(built);
  EXPECT_EQ(undo_labels(reference), std::vector<std::string>{"Build: 30 s SaaS explainer"});
  ASSERT_TRUE(reference.first_step() && reference.first_with_use() && reference.folded());
  // Fail the build's first edit, the template record (late: after the ending, captions and
  // music) and its very last use of the project (inside the polish, just before the fold).
  const std::size_t last = *reference.folded() - 1;
  ASSERT_LT(*reference.first_step(), *reference.first_with_use());
  ASSERT_LT(*reference.first_with_use(), last);
  for (const std::size_t at : {*reference.first_step(), *reference.first_with_use(), last}) {
    folders.fresh();
    FailingHost host(before, at);
    const json failed =
        qm_mcp::dispatch::call_tool(host, "project_template_build", build_args("Quillmont", true));
    ASSERT_TRUE(is_error(failed)) << "call " << at << ": " << first_text(failed);
    EXPECT_EQ(first_text(failed), "Nothing changed: the disk is full") << "call " << at;
    EXPECT_EQ(project_of(host), before) << "call " << at;
    EXPECT_TRUE(undo_labels(host).empty()) << "call " << at;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      EXPECT_TRUE(d.redo_steps().empty()) << "call " << at;
      return json(nullptr);
    });
  }
}

TEST(PromoBuild, TwoBuildsOfOneProjectCutAlike) {
  OwnFolders folders;
  Project before = promo_project();
  before.id = qm_core::rec::Uuid::parse("0b5e55ed-0000-4000-8000-0000000000b0").value();
  std::vector<json> reports;
  std::vector<std::vector<std::int64_t>> starts;
  for (int round = 0; round < 2; ++round) {
    folders.fresh();
    FailingHost host(before, std::nullopt);
    const json built =
        qm_mcp::dispatch::call_tool(host, "project_template_build", build_args("Quillmont", true));
    ASSERT_FALSE(is_error(built)) << first_text(built);
    reports.push_back(first_json(built));
    std::vector<std::int64_t> at;
    for (const auto& c : project_of(host).timeline.clips)
      if (c.label == "app") at.push_back(c.start.us);
    starts.push_back(at);
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(starts[0], starts[1]);
}

TEST(PromoBuild, ARecordingWithAnInputLogBuildsPassesTheReviewAndExports) {
  qm_engine::gpu::testing::pin_lavapipe();
  OwnFolders folders;
  const fs::path rec = folders.path() / "app recording.mp4";
  const auto made = media_tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=s=640x360:r=30:d=12", "-c:v", "libx264", "-pix_fmt",
                                      "yuv420p", rec.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const fs::path log = folders.path() / "app recording.input.json";
  std::ofstream(log) << R"({"clicks":[[2000000,2100000,0.3,0.4],[7000000,7100000,0.7,0.6]]})";
  Project p = tools_support::project_with({});
  p.id = qm_core::rec::Uuid::parse("5a1e5c0d-0000-4000-8000-00000000a103").value();
  MediaRef screen = recording(12 * s, 640, 360);
  screen.path = rec.string();
  screen.input = log.string();
  p.media.push_back(screen);
  auto package = qm_library::package::create_project_package(folders.path() / "Projects", p);
  ASSERT_TRUE(package.has_value());
  qm_mcp::offline::FileHost host{folders.path() / "Projects", folders.path() / "Exports"};
  ASSERT_FALSE(
      is_error(qm_mcp::dispatch::call_tool(host, "project_open", {{"path", package->string()}})));

  const json built =
      qm_mcp::dispatch::call_tool(host, "project_template_build", build_args("Quillmont"));
  ASSERT_FALSE(is_error(built)) << first_text(built);
  const json report = first_json(built);
  EXPECT_EQ(report.at("ok"), true);
  EXPECT_EQ(report.at("next"), "Tell the person what you made. Export only if they asked.");
  // 12 s of footage (the template keeps the app to 9–39 s), a 2 s closing title and a 4 s end
  // card.
  EXPECT_EQ(report.at("seconds"), 18.0);
  EXPECT_GE(report.at("shots").get<int>(), 4);
  EXPECT_GE(report.at("cards").get<int>(), 1) << report.dump();
  EXPECT_TRUE(report.at("need_you").is_array());
  EXPECT_EQ(undo_labels(host), std::vector<std::string>{"Build: 30 s SaaS explainer"});

  const Project after = project_of(host);
  ASSERT_TRUE(after.presentation.template_use.has_value());
  EXPECT_EQ(after.presentation.template_use->id, kTemplate);
  // Six stills of the recording in the package, imported as pictures.
  std::size_t stills = 0;
  for (const auto& m : after.media)
    if (m.kind == MediaKind::image && m.path.find(" frame ") != std::string::npos) {
      ++stills;
      EXPECT_TRUE(fs::is_regular_file(m.path)) << m.path;
    }
  EXPECT_EQ(stills, 6u);
  // The opening title is a see-through mask; the callouts are upper case.
  bool masked = false, callout = false;
  for (const auto& c : after.timeline.clips) {
    masked = masked || (c.mask && c.start.us == 0);
    if (const auto* t =
            c.content ? std::get_if<qm_core::model::clip::TextContent>(&*c.content) : nullptr)
      callout = callout || t->text == "PLAN EVERY";
  }
  EXPECT_TRUE(masked) << first_text(
      qm_mcp::dispatch::call_tool(host, "project_get", {{"full", true}}));
  EXPECT_TRUE(callout);
  // The end card carries the product's name and the web address; the gallery shows the stills.
  std::set<std::string> still_ids;
  for (const auto& m : after.media)
    if (m.kind == MediaKind::image) still_ids.insert(m.id.to_string());
  bool end_card = false, gallery = false;
  for (const auto& c : after.timeline.clips) {
    if (!c.preset_ref) continue;
    const json values = qm_core::rec::to_tree(c.preset_ref->values);
    if (c.preset_ref->id == "graphic.cta.logo_end_card") {
      end_card = true;
      EXPECT_EQ(values.value("brand", ""), "Quillmont") << values.dump();
      EXPECT_EQ(values.value("url", ""), "example.com") << values.dump();
    }
    if (c.preset_ref->id == "graphic.gallery.layered_screens") {
      gallery = true;
      const json shown = values.value("pictures", json::array());
      EXPECT_EQ(shown.size(), 6u) << values.dump();
      for (const json& id : shown)
        EXPECT_TRUE(id.is_string() && still_ids.contains(id.get<std::string>())) << id;
    }
  }
  EXPECT_TRUE(end_card);
  EXPECT_TRUE(gallery) << "this project id's seed (4 modulo 7) starts the wheel at the gallery";
  for (const std::string& note : report.at("notes").get<std::vector<std::string>>())
    EXPECT_EQ(note.find("web address"), std::string::npos) << note;

  // A second build over it reuses the stills instead of importing them again.
  const json again =
      qm_mcp::dispatch::call_tool(host, "project_template_build", build_args("Quillmont", true));
  ASSERT_FALSE(is_error(again)) << first_text(again);
  std::size_t images = 0;
  for (const auto& m : project_of(host).media) images += m.kind == MediaKind::image ? 1 : 0;
  EXPECT_EQ(images, 6u);

  // No high-severity issue left, and the video exports.
  const json review = qm_mcp::dispatch::call_tool(host, "design_review", json{{"remember", false}});
  ASSERT_FALSE(is_error(review)) << first_text(review);
  for (const json& d : first_json(review).value("defects", json::array()))
    EXPECT_NE(d.value("severity", ""), "high") << d.dump();
  const json exported = qm_mcp::dispatch::call_tool(
      host, "export_video", {{"format", "webm"}, {"width", 160}, {"fps", 10}});
  ASSERT_FALSE(is_error(exported)) << first_text(exported);
  const fs::path out = first_json(exported).at("path").get<std::string>();
  const json info = media_tools::probe(out);
  const json* stream = media_tools::stream_of(info, "video");
  ASSERT_NE(stream, nullptr) << info.dump();
  EXPECT_EQ(stream->value("width", 0), 160);
  EXPECT_EQ(stream->value("height", 0), 90);
  EXPECT_NEAR(std::stod(info["format"].value("duration", "0")), 18.0, 0.5) << info.dump();
}

}  // namespace tools_promo_build_test
