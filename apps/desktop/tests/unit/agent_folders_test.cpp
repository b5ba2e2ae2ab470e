// The folders shared with agents, as the settings change them, and the question in the main
// window when a tool wants a folder that isn't shared yet.
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "commands/agent/agent_folders.hpp"
#include "qm/core/folders.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace {

using namespace qm_desktop;
using nlohmann::json;
using qm_mcp::FolderAnswer;
namespace fs = std::filesystem;

// Each test gets its own app, a grants file inside that app's folder, and a small footage folder.
// The footage lies under home because the tests expect its path to be shown as "~/Footage/Shoot".
struct AgentFolders : ::testing::Test {
  void SetUp() override {
    ::setenv("QM_AGENT_FOLDERS_FILE", (t.base / "agent-folders.json").c_str(), 1);
    home = qm_core::folders::home_dir();
    shared = home / "Footage" / "Shoot";
    fs::create_directories(shared / "day1");
    // The sizes matter: 5 bytes here and 3 in day1 make the 2 files and 8 bytes expected below,
    // while the 7 hidden bytes must not count.
    std::ofstream(shared / "a.mp4") << "12345";
    std::ofstream(shared / "day1" / "b.mp4") << "123";
    std::ofstream(shared / ".hidden") << "1234567";
  }
  void TearDown() override {
    ::unsetenv("QM_AGENT_FOLDERS_FILE");
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(home / "Footage", ec);
  }
  // The prefix keeps both "agent:folder-ask" and "agent:folder-asked" in the order they were sent,
  // and leaves out the app's other events.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : t.shell.events())
      if (e.name.starts_with("agent:folder")) out.push_back(e.name);
    return out;
  }
  qm_desktop::testing::TestApp t;
  fs::path home;
  fs::path shared;
};

// Later calls pass back the path the list returned, as a page working from that list would.
TEST_F(AgentFolders, SharedFoldersAreAddedChangedAndRemoved) {
  const json list = t.ok("agent_folder_add", {{"path", shared.string()}, {"write", false}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["shown"], "~/Footage/Shoot");
  EXPECT_EQ(list[0]["write"], false);
  EXPECT_EQ(list[0]["missing"], false);
  EXPECT_GT(list[0]["added"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(
      t.ok("agent_folder_set_write", {{"path", list[0]["path"]}, {"write", true}})[0]["write"],
      true);
  EXPECT_TRUE(t.ok("agent_folder_remove", {{"path", list[0]["path"]}}).empty());
  EXPECT_TRUE(t.ok("agent_folders_list").empty());

  // Changing a folder that was never added must be refused, not quietly add it.
  const auto unknown =
      t.call("agent_folder_set_write", {{"path", "/nowhere/at/all"}, {"write", true}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value["code"], "agentFolders.notSaved") << unknown.value.dump();
}

// Each path breaks a different rule, and the code tells which. Home itself is refused although a
// folder inside it, as in the test above, is accepted.
TEST_F(AgentFolders, FoldersThatMayNeverBeSharedAreRefusedWithTheirKey) {
  const struct {
    std::string path;
    std::string key;
  } cases[] = {
      {"Videos/x", "agentFolders.notAbsolute"},
      {"/", "agentFolders.drive"},
      {home.string(), "agentFolders.home"},
      {(home / ".config" / "app").string(), "agentFolders.hidden"},
      {"/usr/share/new-folder", "agentFolders.system"},
  };
  for (const auto& c : cases) {
    const auto refused = t.call("agent_folder_add", {{"path", c.path}, {"write", true}});
    EXPECT_FALSE(refused.ok) << c.path;
    EXPECT_EQ(refused.value["code"], c.key) << c.path << " " << refused.value.dump();
  }
  EXPECT_FALSE(fs::exists(t.base / "agent-folders.json")) << "nothing was written";
}

TEST_F(AgentFolders, FolderStatsLeaveOutHiddenFiles) {
  // Counts through subfolders: a.mp4 and day1/b.mp4 give 2 files and 5 + 3 = 8 bytes. With .hidden
  // it would be 3 and 15.
  EXPECT_EQ(qm_mcp::grants::folder_stats(shared), (qm_mcp::grants::FolderStats{2, 8}));
}

TEST_F(AgentFolders, TheQuestionWaitsForThePersonsAnswerInTheWindow) {
  // The last field asks for write access, which the event payload and the answer must both carry.
  const qm_mcp::GrantRequest request{qm_mcp::grants::resolve_lenient(shared), shared.string(), "",
                                     true};
  // Called directly on the test's thread: with no window it has to return without waiting for an
  // answer.
  EXPECT_EQ(commands::ask_for_folder(*t.app, request, "Codex", false).kind,
            FolderAnswer::Kind::no_one_to_ask)
      << "no main window to ask in";
  shell::WindowConfig main;
  main.label = "main";
  t.shell.open_window(main);

  // The call waits for the person's answer, so it runs on another thread while this one finds the
  // question and answers it.
  auto asked = std::async(std::launch::async, [&] {
    return commands::ask_for_folder(*t.app, request, "Codex", false);
  });
  // Stays null until the event turns up, which is what ends the polling.
  json ask;
  ASSERT_TRUE(qm_desktop::testing::eventually(
      "the folder question",
      [&] {
        for (const auto& e : t.shell.events())
          if (e.name == "agent:folder-ask") ask = e.payload;
        return !ask.is_null();
      },
      std::chrono::seconds(10)));
  // The id can't be known beforehand, so it is copied from the payload; the other fields must
  // match exactly, with none extra.
  EXPECT_EQ(ask, (json{{"id", ask["id"]},
                       {"agent", "Codex"},
                       {"via", "mcp"},
                       {"folder", "~/Footage/Shoot"},
                       {"files", 2},
                       {"bytes", 8},
                       {"write", true}}));
  t.ok("agent_folder_answer", {{"id", ask["id"]}, {"answer", "once"}, {"write", true}});
  const FolderAnswer answer = asked.get();
  // "once" gives access for this run only, with the write permission sent in the answer.
  EXPECT_EQ(answer.kind, FolderAnswer::Kind::for_this_run);
  EXPECT_TRUE(answer.write_granted);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"agent:folder-ask", "agent:folder-asked"}));

  // A late answer finds nothing to answer.
  t.ok("agent_folder_answer", {{"id", ask["id"]}, {"answer", "always"}, {"write", true}});

  // Shared for writing: no question at all.
  t.ok("agent_folder_add", {{"path", shared.string()}, {"write", true}});
  // No second thread this time: the existing grant must answer by itself, since nobody here would
  // reply to a question.
  const FolderAnswer covered = commands::ask_for_folder(*t.app, request, "Codex", false);
  EXPECT_EQ(covered.kind, FolderAnswer::Kind::for_this_run);
  EXPECT_TRUE(covered.write_granted);
  // Still the first pair, so neither the late answer nor the covered request sent a folder event.
  EXPECT_EQ(event_names().size(), 2u);
}

// "/home/user2" begins with the letters of "/home/u" but isn't inside it, so the match must end at
// a folder boundary. An empty home shortens nothing.
TEST(AgentFolderDisplay, HomeFoldersAreShortened) {
  EXPECT_EQ(commands::folder_display_path("/home/u/Music", "/home/u"), "~/Music");
  EXPECT_EQ(commands::folder_display_path("/home/user2/Music", "/home/u"), "/home/user2/Music");
  EXPECT_EQ(commands::folder_display_path("/srv/media", ""), "/srv/media");
}

}  // namespace
