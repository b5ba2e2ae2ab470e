// The in-app assistant's tool calls keep to the folders the person shares: a path elsewhere, read,
// written or exported to, is asked for in the main window, and a refusal stops the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/assistant/assistant_commands.hpp"
#include "commands/tools/app_host.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::TestApp;

std::string result_text(const json& result) {
  const auto at = json::json_pointer("/content/0/text");
  return result.contains(at) && result.at(at).is_string() ? result.at(at).get<std::string>()
                                                          : result.dump();
}

struct AssistantFolders : ::testing::Test {
  void SetUp() override {
    ::setenv("QM_AGENT_FOLDERS_FILE", (t.base / "agent-folders.json").c_str(), 1);
    t.ok("project_new", {{"title", "Folders"}});
    shell::WindowConfig main;
    main.label = "main";
    t.shell.open_window(main);
    outside = fs::canonical(elsewhere.path());
    std::ofstream(outside / "clip.mp4") << "1234";
  }
  void TearDown() override { ::unsetenv("QM_AGENT_FOLDERS_FILE"); }

  std::vector<shell::RecordingShell::Event> asks() {
    std::vector<shell::RecordingShell::Event> out;
    for (const auto& e : t.shell.events())
      if (e.name == "agent:folder-ask") out.push_back(e);
    return out;
  }
  std::vector<std::string> files_outside() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(outside))
      out.push_back(entry.path().filename());
    return out;
  }

  // Runs one of the assistant's calls on a worker thread, as a turn does, and gives the person's
  // `answer` to the question it puts; the call's result and the question (null when none came).
  std::pair<json, json> call(const std::string& tool, const json& args, const std::string& answer,
                             bool write) {
    const std::size_t before = asks().size();
    auto running = std::async(std::launch::async, [&] {
      return commands::run_assistant_tool(app::window_tools(*t.app), std::nullopt, tool, args);
    });
    json ask;
    testing::wait_until([&] {
      const auto now = asks();
      if (now.size() > before) ask = now[before].payload;
      return !ask.is_null() ||
             running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (!ask.is_null())
      t.ok("agent_folder_answer", {{"id", ask["id"]}, {"answer", answer}, {"write", write}});
    return {running.get(), ask};
  }

  TestApp t;
  TempDir elsewhere;
  fs::path outside;
};

TEST_F(AssistantFolders, EachRoadOutOfTheSharedFoldersAsksThePersonAndARefusalStopsTheCall) {
  const struct {
    const char* road;
    std::string tool;
    json args;
    bool write;
  } roads[] = {
      {"read", "media_add", {{"path", (outside / "clip.mp4").string()}, {"start", 0}}, false},
      {"write",
       "captions_export",
       {{"path", (outside / "words.srt").string()}, {"format", "srt"}},
       true},
      {"export",
       "export_video",
       {{"path", (outside / "film.mp4").string()}, {"format", "mp4"}},
       true},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    const std::size_t events_before = t.shell.events().size();
    const auto [result, ask] = call(road.tool, road.args, "no", road.write);
    ASSERT_FALSE(ask.is_null()) << "the person wasn't asked: " << result.dump();
    EXPECT_EQ(ask, (json{{"id", ask["id"]},
                         {"agent", ""},
                         {"via", "assistant"},
                         {"folder", outside.string()},
                         {"files", 1},
                         {"bytes", 4},
                         {"write", road.write}}));
    EXPECT_EQ(result.value("isError", false), true) << result.dump();
    EXPECT_EQ(result_text(result),
              "The person didn't let you use " + outside.string() +
                  ". Don't ask again for it; use files in the project or a folder they share.");
    // The question closed, and the call changed nothing.
    std::vector<std::string> closed;
    const auto events = t.shell.events();
    for (std::size_t i = events_before; i < events.size(); ++i)
      if (events[i].name == "agent:folder-asked") closed.push_back(events[i].payload.dump());
    EXPECT_EQ(closed, std::vector<std::string>{ask["id"].dump()});
    EXPECT_EQ(files_outside(), std::vector<std::string>{"clip.mp4"});
  }
  EXPECT_TRUE(t.ok("project_get")["media"].empty());
}

TEST_F(AssistantFolders, AnAnswerOrASharedFolderLetsTheCallThroughAndThePanelsNeverAsk) {
  // "once": let through for this run, no second question.
  const json read = {{"path", (outside / "clip.mp4").string()}, {"start", 0}};
  const auto [first, ask] = call("media_add", read, "once", false);
  ASSERT_FALSE(ask.is_null());
  EXPECT_EQ(result_text(first).find("didn't let you"), std::string::npos) << first.dump();
  EXPECT_EQ(result_text(first).find("isn't in a folder"), std::string::npos) << first.dump();
  const std::size_t asked = asks().size();
  EXPECT_TRUE(call("media_add", read, "no", false).second.is_null());
  EXPECT_EQ(asks().size(), asked);

  // Shared for writing in the settings: no question either.
  TempDir other;
  const fs::path shared = fs::canonical(other.path());
  t.ok("agent_folder_add", {{"path", shared.string()}, {"write", true}});
  const auto [written, no_ask] =
      call("captions_export", {{"path", (shared / "words.srt").string()}, {"format", "srt"}}, "no",
           true);
  EXPECT_TRUE(no_ask.is_null());
  EXPECT_EQ(result_text(written).find("didn't let you"), std::string::npos) << written.dump();

  // The window's own panels run the person's tools: no question.
  TempDir third;
  (void)commands::run_tool_in_app(app::window_tools(*t.app), "media_add",
                                  {{"path", (third.path() / "clip.mp4").string()}, {"start", 0}});
  EXPECT_EQ(asks().size(), asked);
}

}  // namespace
}  // namespace qm_desktop
