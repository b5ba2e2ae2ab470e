// The one registry of agent sessions: one session a package, who holds one, sessions with a
// project of their own saved and read again, the idle sweep (never a session with a call in
// progress) and sessions kept for a later connection's key.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/project_registry.hpp"
#include "support/temp_env.hpp"

namespace project_registry_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using qm_mcp::projects::ProjectRegistry;

class Registry : public ::testing::Test {
 protected:
  // A file host with a new project of that title open in its own package.
  std::unique_ptr<FileHost> opened(const std::string& title) {
    auto files = std::make_unique<FileHost>(dir_.path() / "Projects", dir_.path() / "Exports");
    EXPECT_TRUE(files->project_new(title));
    return files;
  }
  static std::string title_of(FileHost& files) {
    std::string title;
    (void)files.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      title = d.project().metadata.title;
      return json(nullptr);
    });
    return title;
  }
  static json read_json(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
  }
  static void write_json(const fs::path& file, const json& value) { std::ofstream(file) << value.dump(); }

  qm_mcp_test::TempDir dir_;
  ProjectRegistry registry_;
};

TEST_F(Registry, OneSessionAPackageAndItsHolderIsNamed) {
  int changes = 0;
  registry_.set_listener([&] { ++changes; });
  const fs::path a = dir_.path() / "A.qmproj";
  const fs::path b = dir_.path() / "B.qmproj";
  const auto first = registry_.take_session(a, "Claude (agent session 1)", 1);
  ASSERT_TRUE(first);
  const auto other = registry_.take_session(a, "Codex (agent session 2)", 2);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().owner, 1u);
  EXPECT_EQ(other.error().label, "Claude (agent session 1)");
  EXPECT_EQ(*registry_.take_session(a, "Claude (agent session 1)", 1), *first);
  EXPECT_EQ(registry_.find_session(a), *first);
  EXPECT_EQ(registry_.find_session(b), nullptr);
  EXPECT_EQ(registry_.holder(a, dir_.path() / "Locks")->label, "Claude (agent session 1)");
  EXPECT_FALSE(registry_.holder(b, dir_.path() / "Locks"));
  EXPECT_EQ(changes, 1);

  // Without a document of its own nothing is saved; the package is free for the other agent.
  EXPECT_FALSE(registry_.end_session(*first));
  EXPECT_FALSE(registry_.is_registered(*first));
  EXPECT_FALSE((*first)->begin_use());
  EXPECT_TRUE(registry_.take_session(a, "Codex (agent session 2)", 2));
  EXPECT_EQ(changes, 3);
}

TEST_F(Registry, ASessionsOwnProjectIsSavedAndReadAgainWhenItChangedOnDisk) {
  auto files = opened("Own");
  const fs::path package = *files->project_path();
  const fs::path locks = files->locks_dir();
  auto session = *registry_.take_session(package, "Claude (agent session 1)", 1, std::move(files));
  ASSERT_TRUE(session->owns_document());
  EXPECT_EQ(session->reload_if_changed(), false);

  // Another program saves the package: the session reads it before its next edit.
  json written = read_json(package / "project.json");
  written["metadata"]["title"] = "Changed elsewhere, a longer title";
  write_json(package / "project.json", written);
  EXPECT_EQ(session->reload_if_changed(), true);
  EXPECT_EQ(title_of(*session->files()), "Changed elsewhere, a longer title");
  EXPECT_EQ(session->reload_if_changed(), false);

  // Ending the session saves the project and lets the package go for anyone.
  EXPECT_EQ(registry_.end_session(session), package);
  EXPECT_FALSE(registry_.holder(package, locks));
  FileHost again(dir_.path() / "Projects", dir_.path() / "Exports");
  ASSERT_TRUE(again.project_open(package));
  EXPECT_EQ(title_of(again), "Changed elsewhere, a longer title");
}

TEST_F(Registry, TheIdleSweepEndsQuietSessionsButNeverOneWithACallInProgress) {
  auto quiet_files = opened("Quiet");
  const fs::path quiet_package = *quiet_files->project_path();
  auto quiet = *registry_.take_session(quiet_package, "quiet", 1, std::move(quiet_files));
  auto busy_files = opened("Busy");
  const fs::path busy_package = *busy_files->project_path();
  auto busy = *registry_.take_session(busy_package, "busy", 2, std::move(busy_files));
  auto in_window = *registry_.take_session(dir_.path() / "Window.qmproj", "window", 3);
  ASSERT_TRUE(busy->begin_use());

  const auto idle = qm_mcp::projects::idle_sessions(registry_.sessions(), std::chrono::seconds(0));
  EXPECT_EQ(idle, (std::vector{quiet, in_window}));
  EXPECT_TRUE(qm_mcp::projects::idle_sessions(registry_.sessions(), std::chrono::hours(1)).empty());

  const auto snapshots = registry_.end_idle_sessions(std::chrono::seconds(0));
  ASSERT_EQ(snapshots.size(), 1u);  // the window's session had no project of its own
  EXPECT_EQ(snapshots[0].package, quiet_package);
  EXPECT_EQ(snapshots[0].label, "quiet");
  EXPECT_EQ(registry_.sessions(), std::vector{busy});
  EXPECT_FALSE(quiet->begin_use());
  // However long the call runs, its session stays; once done it goes idle like any other.
  busy->end_use();
  EXPECT_EQ(registry_.end_idle_sessions(std::chrono::seconds(0)).size(), 1u);
  EXPECT_TRUE(registry_.sessions().empty());
}

TEST_F(Registry, AKeptSessionIsTakenUpOnceAndNotAfterItEnded) {
  auto files = opened("Kept");
  const fs::path package = *files->project_path();
  auto session = *registry_.take_session(package, "kept", 4, std::move(files));
  registry_.park_for_resume("key", 4, session);
  // Kept, it still holds its package.
  EXPECT_EQ(registry_.holder(package, dir_.path() / "Locks")->owner, 4u);
  EXPECT_FALSE(registry_.take_resumable("other key"));
  const auto taken = registry_.take_resumable("key");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, 4u);
  EXPECT_EQ(taken->second, session);
  EXPECT_FALSE(registry_.take_resumable("key"));

  // Kept again, then ended by the idle sweep: the key finds nothing.
  registry_.park_for_resume("key", 4, session);
  EXPECT_EQ(registry_.end_idle_sessions(std::chrono::seconds(0)).size(), 1u);
  EXPECT_FALSE(registry_.take_resumable("key"));
}

}  // namespace project_registry_test
