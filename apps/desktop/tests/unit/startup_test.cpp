// Start-up as the person meets it, on the recording shell: one window "main" on the library,
// closing it saves the project and remembers it, "general.onLaunch" = "last-project" reopens it
// next time, and a launch after one that ended early starts safe and doesn't.
#include <gtest/gtest.h>

#include <fstream>

#include "front/startup.hpp"
#include "launch/launch.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "web/origins.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::TestApp;

TEST(Startup, OpensOneMainWindowOnTheLibrary) {
  TestApp t;
  front::setup_app(*t.app, false);
  front::open_start_windows(*t.app, false);
  // Comparing the whole list also proves that no second window was opened.
  EXPECT_EQ(t.shell.window_labels(), std::vector<std::string>{"main"});
  const auto main = t.shell.window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->config.page, "quillmont://app/index.html#/library");
  EXPECT_EQ(main->config.title, "Quillmont");
  EXPECT_EQ(std::pair(main->config.width, main->config.height), std::pair(1600, 1000));
  EXPECT_EQ(std::pair(main->config.min_width, main->config.min_height), std::pair(1280, 800));
  EXPECT_TRUE(main->config.resizable);
  // Under automation the driver makes the window.
  TestApp driven;
  front::open_start_windows(*driven.app, true);
  EXPECT_TRUE(driven.shell.window_labels().empty());
}

// `root` outlives each launch while the app inside `launch` doesn't, so one launch can pass
// something to the next only through the files under this folder.
class Relaunch : public ::testing::Test {
 protected:
  TempDir root;
  fs::path logs() const { return root.path() / "logs"; }

  // One launch: start-up, a project with one clip when `edit`, then the main window closed.
  std::optional<fs::path> launch(bool safe, bool edit, const std::string& on_launch) {
    TestApp t(false, root.path());
    // The handler has to be in place before the window is closed at the end, since
    // `on_window_close` is what saves the project and remembers it.
    t.app->shell().on_close_requested(
        [&](const std::string& label) { app::on_window_close(*t.app, label, logs()); });
    front::setup_app(*t.app, safe);
    // Empty leaves the setting as the folder has it, so a later launch can show that an earlier
    // one's choice was kept.
    if (!on_launch.empty())
      t.ok("settings_set", {{"key", "general.onLaunch"}, {"value", on_launch}});
    front::open_start_windows(*t.app, false);
    // Read before the edit, so that the answer is what start-up reopened and not the project made
    // below.
    const auto reopened = t.app->state().project_path();
    if (edit) {
      t.ok("project_new", {{"title", "Trip"}});
      t.ok("command_execute",
           {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Hello"}, {"start", 0}}}}}});
    }
    t.shell.close_window("main");
    return reopened;
  }
};

TEST_F(Relaunch, ClosingSavesAndTheLastProjectReopens) {
  // Nothing is reopened although the setting asks for it, because no project has been remembered
  // yet.
  EXPECT_FALSE(launch(false, true, "last-project"));
  TestApp check(false, root.path());
  // This app doesn't go through `setup_app`, so the settings are loaded here before they are read.
  check.app->settings().load();
  const auto last = check.app->settings().get("app.lastProject");
  ASSERT_TRUE(last && last->is_string());
  EXPECT_TRUE(fs::exists(fs::path(last->get<std::string>()) / "project.json"));
  // The saved package holds the edit.
  EXPECT_EQ(check.ok("library_list")["projects"][0]["clip_count"], 1);

  // No setting is passed: both "last-project" and the remembered path must come from what the
  // first launch left on disk.
  const auto reopened = launch(false, false, "");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->string(), last->get<std::string>());
}

TEST_F(Relaunch, LibraryByDefaultAndNothingForAMissingPackage) {
  launch(false, true, "");
  EXPECT_FALSE(launch(false, false, ""));  // "general.onLaunch" missing means the library
  TestApp t(false, root.path());
  t.app->settings().load();
  const fs::path last = t.app->settings().get("app.lastProject")->get<std::string>();
  // The folder and the remembered path stay; only the project file goes. The launch below asks for
  // "last-project" itself, so the default can't be the reason that nothing reopens.
  fs::remove(last / "project.json");
  EXPECT_FALSE(launch(false, false, "last-project"));
}

TEST_F(Relaunch, ASafeStartDoesntReopen) {
  // This leaves both things a reopening needs, the setting and a remembered project, so only the
  // safe start can hold it back below.
  launch(false, true, "last-project");
  EXPECT_FALSE(launch(true, false, ""));
}

TEST_F(Relaunch, ClosingAnotherWindowSavesNothing) {
  TestApp t(false, root.path());
  // The same handler as in `launch`, so the label of the closed window is what makes the
  // difference.
  t.app->shell().on_close_requested(
      [&](const std::string& label) { app::on_window_close(*t.app, label, logs()); });
  front::setup_app(*t.app, false);
  t.shell.open_window(shell::WindowConfig{"settings", "", "Settings", 800, 600, 0, 0});
  // With a project open there is something to remember, so the missing setting below isn't just
  // for want of a project.
  t.ok("project_new", {{"title", "Kept"}});
  t.shell.close_window("settings");
  EXPECT_FALSE(t.app->settings().get("app.lastProject"));
}

// The launch markers: (what the last launch left) -> (safe, early ends) for the build "100".
TEST(SafeStart, MarkersOfTheLastLaunch) {
  struct Case {
    const char* name;
    // No value means the file isn't written at all, which is not the same as an empty file.
    std::optional<std::string> launching, early_ends, safe_start;
    bool safe;
    std::uint32_t count;
  };
  // A leftover `launching` makes the start safe whichever build wrote it, but only the same build
  // adds to the count: "100" with "100 1" gives 1 + 1 = 2, while "99" with "99 3" gives 0. A count
  // kept for another build is dropped, so "100" with "99 5" gives 1. 4294967295 is the largest
  // 32-bit value and stays there, where adding one would wrap to 0.
  const Case cases[] = {
      {"first launch ever", {}, {}, {}, false, 0},
      {"the same build ended early", "100", {}, {}, true, 1},
      {"again", "100", "100 1", {}, true, 2},
      {"with a plus sign", "100\n", "100 +7", {}, true, 8},
      {"held at the top", "100", "100 4294967295", {}, true, 4294967295u},
      {"a count that doesn't read", "100", "100 x", {}, true, 1},
      {"another build's count", "100", "99 5", {}, true, 1},
      {"another build ended early", "99", "99 3", {}, true, 0},
      {"settled, but this build starts safe", {}, {}, "100", true, 0},
      {"settled, safe-start of another build", {}, {}, "99", false, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path logs = dir.path() / "logs";
    fs::create_directories(logs);
    const auto put = [&](const char* name, const std::optional<std::string>& text) {
      if (text) std::ofstream(logs / name) << *text;
    };
    put("launching", c.launching);
    put("early-ends", c.early_ends);
    put("safe-start", c.safe_start);
    // The markers must be written before this call, which reads them and leaves its own
    // `launching` behind for the next launch to find.
    const auto check = launch::check_launch(logs, "100");
    EXPECT_EQ(check.safe, c.safe) << c.name;
    EXPECT_EQ(check.early_ends, c.count) << c.name;
    // This launch is now unsettled until it settles.
    EXPECT_TRUE(fs::exists(logs / "launching")) << c.name;
    // Settling removes the count along with the marker, so early ends add up only over launches in
    // a row that never settled.
    launch::launch_settled(logs);
    EXPECT_FALSE(fs::exists(logs / "launching") || fs::exists(logs / "early-ends")) << c.name;
  }
}

TEST(SafeStart, CrashLogStartsOverPast64KiB) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs);
  // The temporary stream closes at the end of this statement, so all 65536 bytes are in the file
  // before `crash_log` looks at its size.
  std::ofstream(logs / "crash.log") << std::string(65536, 'x');
  launch::crash_log(logs, "100", "one");
  EXPECT_GT(fs::file_size(logs / "crash.log"), 65536u);  // exactly 64 KiB: appended
  // The file is now over the limit, so this entry replaces it. Had it been appended, the first
  // line would still be the run of x's and the check on its ending would fail.
  launch::crash_log(logs, "100", "two");
  std::ifstream in(logs / "crash.log");
  std::string line;
  std::getline(in, line);
  EXPECT_TRUE(line.ends_with(" build 100 two")) << line;
}

}  // namespace
}  // namespace qm_desktop
