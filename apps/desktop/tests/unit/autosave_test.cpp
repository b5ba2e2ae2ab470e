// The autosave worker folds a burst of edits into few writes, keeps writing during a steady
// stream, and a package killed in the middle of a save still opens, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::commands::CommandCall;
using state::AppState;
using testing::TempDir;

CommandCall text_clip(int n) {
  return CommandCall::from_value(
             json{{"command", "clip_add_text"},
                  {"args", {{"text", "Line " + std::to_string(n)}, {"start", (n % 50) * 100000}}}})
      .value();
}

void edit(AppState& state, int n) {
  {
    auto doc = state.lock_document();
    ASSERT_TRUE(doc->apply(text_clip(n)));
  }
  state.request_autosave();
}

fs::path new_package(AppState& state, const fs::path& folder) {
  auto made = qm_library::package::create_project_package(
      folder, qm_core::model::project::new_project("Saved"));
  EXPECT_TRUE(made);
  auto loaded = qm_library::package::open_project_package(*made);
  EXPECT_TRUE(state.open_document(qm_core::edit::Document(std::move(loaded->project)), *made));
  return *made;
}

// A hundred edits made while the worker is held inside the save before them (its saved callback)
// are written once, when it is let go.
TEST(Autosave, ABurstOfAHundredEditsIsWrittenOnce) {
  TempDir dir;
  AppState state(dir.path() / "Projects", dir.path() / "Locks", true,
                 state::AutosaveTiming{std::chrono::milliseconds(300), std::chrono::seconds(3)});
  const fs::path package = new_package(state, dir.path() / "Projects");
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  bool let_go = false;
  state.on_saved([&](const fs::path&) {
    std::unique_lock lock(m);
    if (held) return;
    held = true;
    cv.notify_all();
    cv.wait(lock, [&] { return let_go; });
  });
  edit(state, 0);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
  }
  const auto before = state.saves_written();
  for (int i = 1; i <= 100; ++i) edit(state, i);
  {
    std::lock_guard lock(m);
    let_go = true;
  }
  cv.notify_all();
  state.settle_autosave();
  state.on_saved({});
  const auto saves = state.saves_written() - before;
  EXPECT_EQ(saves, 1u);
  RecordProperty("saves_for_100_edits", static_cast<int>(saves));
  auto reopened = qm_library::package::open_project_package_simple(package);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->timeline.clips.size(), 101u);
}

// Edits that never leave the quiet period (an hour) are still written, at most once per longest
// interval: each write comes at least that long after the one before, on this test's clock.
TEST(Autosave, ASteadyStreamIsStillWrittenAtTheLongestInterval) {
  using Clock = std::chrono::steady_clock;
  TempDir dir;
  std::mutex m;
  std::vector<Clock::time_point> written;
  AppState state(dir.path() / "Projects", dir.path() / "Locks", true,
                 state::AutosaveTiming{std::chrono::hours(1), std::chrono::seconds(1)});
  new_package(state, dir.path() / "Projects");
  state.on_saved([&](const fs::path&) {
    std::lock_guard lock(m);
    written.push_back(Clock::now());
  });
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  int n = 0;
  while (state.saves_written() < 3 && Clock::now() < give_up) {
    edit(state, n++);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  state.on_saved({});
  std::lock_guard lock(m);
  ASSERT_GE(written.size(), 3u) << "after " << n << " edits";
  for (std::size_t i = 1; i < written.size(); ++i)
    EXPECT_GE(written[i] - written[i - 1], std::chrono::seconds(1)) << "write " << i;
  EXPECT_GT(n, static_cast<int>(written.size())) << "the edits were folded into fewer writes";
}

TEST(Autosave, OffMeansOnlyExplicitSavesAndAnEmptyUntitledProjectIsNeverWritten) {
  TempDir dir;
  AppState state(dir.path() / "Projects", dir.path() / "Locks", true,
                 state::AutosaveTiming{std::chrono::milliseconds(50), std::chrono::seconds(1)});
  // Untitled and empty: nothing to write, and saving says so.
  EXPECT_EQ(state.save_project().error().to_json()["code"], "project.saveFailed");
  EXPECT_FALSE(state.project_path());
  state.set_autosave(false);
  edit(state, 1);
  state.settle_autosave();  // a save the edit had asked for would be written by now
  EXPECT_EQ(state.saves_written(), 0u);
  // The first clip makes the untitled project worth a package of its own.
  auto saved = state.save_project();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->parent_path(), dir.path() / "Projects");
  EXPECT_EQ(state.project_path(), *saved);
}

// Run by SigkillDuringSaves in a process of its own: saves the package over and over.
TEST(AutosaveChild, SavesUntilKilled) {
  const char* package = std::getenv("QM_AUTOSAVE_CHILD");
  if (!package) GTEST_SKIP() << "run by Autosave.KilledMidSaveLeavesAWholePackage";
  AppState state(fs::path(package).parent_path(), fs::path(package).parent_path() / "Locks", false);
  auto loaded = qm_library::package::open_project_package(package);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(state.open_document(qm_core::edit::Document(std::move(loaded->project)), package));
  for (int n = 0;; ++n) {
    edit(state, n);
    ASSERT_TRUE(state.save_project());
    // The parent kills only once a save is on disk, however slowly this process started.
    if (n == 0) std::ofstream(std::string(package) + ".saved").put('1');
  }
}

TEST(Autosave, KilledMidSaveLeavesAWholePackage) {
  TempDir dir;
  fs::path package;
  {
    AppState state(dir.path() / "Projects", dir.path() / "Locks", false);
    package = new_package(state, dir.path() / "Projects");
    for (int i = 0; i < 300; ++i) edit(state, i);  // a package of some size
    ASSERT_TRUE(state.save_project());
  }
  for (int round = 0; round < 6; ++round) {
    const std::string env = "QM_AUTOSAVE_CHILD=" + package.string();
    std::vector<std::string> strings = {QM_TEST_BINARY, "--gtest_filter=AutosaveChild.*"};
    std::vector<char*> args;
    for (auto& s : strings) args.push_back(s.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    std::string env_copy = env;
    envp.push_back(env_copy.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const fs::path saved = package.string() + ".saved";
    fs::remove(saved);
    ASSERT_EQ(::posix_spawn(&child, QM_TEST_BINARY, nullptr, nullptr, args.data(), envp.data()), 0);
    // Kill it mid-save: it saves without pause once it has started, whatever the machine's load.
    EXPECT_TRUE(testing::eventually(
        "the child's first save", [&] { return fs::exists(saved); }, std::chrono::minutes(2)));
    // The delay only moves the kill to another point of the saves that follow one another without
    // pause; whichever point it lands on must leave a whole package, so nothing waits on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 47 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    auto reopened = qm_library::package::open_project_package_simple(package);
    ASSERT_TRUE(reopened) << "round " << round << ": " << reopened.error().message();
    EXPECT_GE(reopened->timeline.clips.size(), 300u);
    // No temporary stays behind where a reader would take it for the document.
    for (const auto& e : fs::directory_iterator(package))
      EXPECT_FALSE(e.path().filename().string().starts_with("project.json") &&
                   e.path().filename() != "project.json" && fs::file_size(e.path()) == 0)
          << e.path();
  }
  // The children did save: the package holds their edits.
  EXPECT_GT(qm_library::package::open_project_package_simple(package)->timeline.clips.size(), 300u);
}

}  // namespace
}  // namespace qm_desktop
