// The window's document gets the revision's jumps its calls left out on a worker once the call
// has let go of it: the worker makes them from the pieces handed out, so the next call has the
// document while a run goes on, a project replaced or closed under a held run is switched at
// once and keeps its jumps, shutdown stops and joins the worker, and the revision stays the
// whole project's.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/tools/app_host.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/library/package/package.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::project::Project;
using state::AppState;
using testing::TempDir;
using testing::TestApp;

CommandCall call_of(const std::string& command, json args) {
  return CommandCall::from_value(json{{"command", command}, {"args", std::move(args)}}).value();
}

// Enough titles for the compact text to fall in many blocks.
Project titles(int n) {
  Document d(qm_core::model::project::new_project("Jumps"));
  std::vector<CommandCall> calls;
  for (int i = 0; i < n; ++i)
    calls.push_back(call_of("clip_add_text",
                            {{"text", "Title number " + std::to_string(i) + std::string(200, 'w')},
                             {"start", std::int64_t{i} * 4'000'000}}));
  EXPECT_TRUE(d.apply_batch("titles", calls));
  return d.project();
}

std::string clip_id(AppState& state, std::size_t k) {
  auto doc = state.lock_document();
  return doc->project().timeline.clips.at(k).id.to_string();
}

// What a tool's call does to the document: an edit and the revision its answer carries.
std::string edit_and_revise(AppState& state, const std::string& id, double opacity) {
  auto doc = state.lock_document();
  EXPECT_TRUE(doc->apply(call_of("clip_modify", {{"clip_ids", {id}}, {"opacity", opacity}})));
  return doc->revision_id();
}

// Holds the jump worker at the start of each run until let go or stopped (the program ends).
class Hold {
 public:
  std::function<void(const std::stop_token&)> hook() {
    return [this](const std::stop_token& stop) {
      std::unique_lock lock(mutex_);
      ++runs_;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, stop, [&] { return !holding_; });
      if (stop.stop_requested()) ++stopped_;
      held_ = false;
      changed_.notify_all();
    };
  }
  void until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Holding again, counted afresh; only while no run is held.
  void reset() {
    std::lock_guard lock(mutex_);
    holding_ = true;
    runs_ = stopped_ = 0;
  }
  int runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  int stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool holding_ = true;
  bool held_ = false;
  int runs_ = 0;
  int stopped_ = 0;
};

struct WindowJumps : ::testing::Test {
  void SetUp() override { show(titles(300)); }
  void TearDown() override {
    state().on_jumps_start(nullptr);
    hold.let_go();
    state().settle_jumps();
  }
  AppState& state() { return t.app->state(); }
  // Shown as the window opens a project, its revision read once and the worker done with it.
  void show(Project project, std::optional<fs::path> package = std::nullopt) {
    ASSERT_TRUE(state().open_document(Document(std::move(project)), std::move(package)));
    (void)state().lock_document()->revision_id();
    state().settle_jumps();
  }
  // From here on the worker's runs are held; settled first, so none under way is counted.
  void hold_runs() {
    state().settle_jumps();
    hold.reset();
    state().on_jumps_start(hold.hook());
  }
  // The whole project's revision, and that of a document opened afresh on it.
  void expect_whole_revision(const std::string& id) {
    Project copy = state().lock_document()->project();
    EXPECT_EQ(id, qm_core::model::project::revision_id(copy));
    EXPECT_EQ(Document(copy).revision_id(), id);
  }
  bool jumps_due() { return state().lock_document()->jumps_due(); }
  TestApp t;
  Hold hold;
};

// Whichever road a call takes to the document (the page's command, a panel's tool through the
// window's tool host, a direct hold), the jumps it left due are made once it let go, and the
// revision is the whole project's.
TEST_F(WindowJumps, TheJumpsACallLeftDueAreMadeAfterIt) {
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::string id = clip_id(state(), static_cast<std::size_t>(i * 37 % 300));
    const double opacity = 0.05 * (i + 1);
    std::string revision;
    switch (i % 3) {
      case 0:
        t.ok("command_execute",
             {{"call",
               {{"command", "clip_modify"}, {"args", {{"clip_ids", {id}}, {"opacity", opacity}}}}},
              {"merge", nullptr}});
        break;
      case 1: {
        const auto answered =
            commands::run_tool_in_app(app::window_tools(*t.app), "clip_modify",
                                      json{{"clip_ids", {id}}, {"opacity", opacity}});
        ASSERT_TRUE(answered) << answered.error();
        break;
      }
      default:
        revision = edit_and_revise(state(), id, opacity);
    }
    // The page's edit asks for no revision, so its texts wait for the next one; any road, the
    // revision read now leaves the rest to the worker.
    if (revision.empty()) {
      auto doc = state().lock_document();
      revision = doc->revision_id();
    }
    state().settle_jumps();
    EXPECT_FALSE(jumps_due());
    expect_whole_revision(revision);
  }
}

// The next call has the document while a run is held, and its edit is taken up after it; no run
// is stopped for it, and the revision is the whole project's whichever jumps were made first.
TEST_F(WindowJumps, TheNextCallHasTheDocumentWhileARunGoesOn) {
  const std::string first = clip_id(state(), 10);
  const std::string second = clip_id(state(), 250);
  hold_runs();
  (void)edit_and_revise(state(), first, 0.25);
  hold.until_held();
  const std::string revision = edit_and_revise(state(), second, 0.75);
  expect_whole_revision(revision);
  hold.let_go();
  state().settle_jumps();
  EXPECT_EQ(hold.stopped(), 0);
  EXPECT_FALSE(jumps_due());
  const std::string after = edit_and_revise(state(), first, 0.5);
  expect_whole_revision(after);
}

// A project replaced or closed while a run is held is switched at once; the one shown next gets
// its own jumps, and the one shown again takes up those made for it meanwhile.
TEST_F(WindowJumps, AProjectReplacedOrClosedUnderARunIsSwitchedAtOnce) {
  const fs::path folder = t.dir.path() / "Packages";
  const auto first = qm_library::package::create_project_package(folder, titles(120));
  const auto second = qm_library::package::create_project_package(folder, titles(80));
  ASSERT_TRUE(first && second);
  const auto open = [&](const fs::path& package) {
    auto loaded = qm_library::package::open_project_package(package);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(state().open_document(Document(std::move(loaded->project)), package));
  };
  const auto under_a_held_run = [&](const auto& change) {
    const std::string id = clip_id(state(), 5);
    hold_runs();
    (void)edit_and_revise(state(), id, 0.5);
    hold.until_held();
    change();
    EXPECT_EQ(hold.stopped(), 0);
    hold.let_go();
    state().on_jumps_start(nullptr);
    const std::string revision = state().lock_document()->revision_id();
    state().settle_jumps();
    EXPECT_FALSE(jumps_due());
    expect_whole_revision(revision);
    const std::string edited = edit_and_revise(state(), clip_id(state(), 7), 0.3);
    expect_whole_revision(edited);
  };
  {
    SCOPED_TRACE("replaced");
    under_a_held_run([&] { open(*first); });
    EXPECT_EQ(state().project_path(), first);
  }
  open(*second);
  {
    SCOPED_TRACE("closed");
    under_a_held_run([&] { ASSERT_TRUE(state().close_project(*second)); });
    EXPECT_EQ(state().project_path(), first);
  }
}

// Shutdown stops a held run and joins the worker.
TEST(WindowJumpsEnd, ShutdownStopsAHeldRunAndJoinsTheWorker) {
  TempDir dir;
  Hold hold;
  std::optional<AppState> state;
  state.emplace(dir.path() / "Projects", dir.path() / "Locks", false);
  ASSERT_TRUE(state->open_document(Document(titles(100)), std::nullopt));
  const std::string id = clip_id(*state, 3);
  state->settle_jumps();
  state->on_jumps_start(hold.hook());
  (void)edit_and_revise(*state, id, 0.5);
  hold.until_held();
  state.reset();
  EXPECT_EQ(hold.runs(), 1);
  EXPECT_EQ(hold.stopped(), 1);
}

}  // namespace
}  // namespace qm_desktop
