// The storage commands through the bridge, in the tests' own home: usage of the program's
// cache folder, refused moves, and a move that reports its progress and is remembered for the
// next start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "encode/fresh_process.hpp"
#include "launch/restart.hpp"
#include "qm/core/folders.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::TestApp;

TEST(StorageCommands, UsageMovesAndTheirRefusals) {
  TestApp t;
  const fs::path cache = qm_core::folders::cache_dir();
  fs::create_directories(cache / "thumbs");
  std::ofstream(cache / "thumbs" / "m.jpg", std::ios::binary) << std::string(4321, 'x');
  const json usage = t.ok("storage_usage");
  EXPECT_EQ(usage["folder"], cache.string());
  EXPECT_GE(usage["total_bytes"].get<std::uint64_t>(), 4321u);
  EXPECT_EQ(usage["limit_bytes"], 10'000'000'000ull);

  const struct {
    json args;
    const char* code;
  } refused[] = {
      {{{"folder", "relative/place"}}, "storage.moveNotAbsolute"},
      {{{"folder", cache.string()}}, "storage.moveInside"},
      {json::object(), "storage.moveInside"},  // already in the default place
  };
  for (const auto& r : refused) {
    const auto reply = t.call("storage_cache_move", r.args);
    EXPECT_FALSE(reply.ok) << r.args;
    EXPECT_EQ(reply.value.value("code", ""), r.code) << r.args;
  }

  const fs::path big = t.base / "big";
  const json target = t.ok("storage_cache_move", {{"folder", big.string()}});
  EXPECT_EQ(target, (big / "Quillmont Cache").string());
  json last;
  EXPECT_TRUE(testing::eventually(
      "the cache move's end",
      [&] {
        for (const auto& e : t.shell.events())
          if (e.name == "storage:cache-move") last = e.payload;
        return last.is_object() && last["state"] != "moving";
      },
      30s));
  EXPECT_EQ(last["state"], "done") << last;
  EXPECT_TRUE(fs::exists(big / "Quillmont Cache" / "thumbs" / "m.jpg"));
  const json location = t.ok("storage_cache_location");
  EXPECT_EQ(location["folder"], cache.string());
  EXPECT_EQ(location["next"], (big / "Quillmont Cache").string());
  // Back to the default for the tests that follow.
  fs::remove(qm_core::folders::data_dir() / "cache-folder.txt");
  fs::remove(qm_core::folders::data_dir() / "cache-move-old.json");
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

// The open project's unused media go in one undo step; of their files, only those copied into
// its package that no other library project names go to the Trash.
TEST(StorageCommands, RemovingUnusedMediaKeepsFilesAnotherProjectUses) {
  TestApp t;
  t.ok("project_new", {{"title", "Other"}});
  t.ok("command_execute",
       {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "x"}, {"start", 0}}}}}});
  const fs::path other = t.ok("project_save").get<std::string>();
  t.ok("project_new", {{"title", "Mine"}});
  t.ok("command_execute",
       {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "y"}, {"start", 0}}}}}});
  const fs::path mine = t.ok("project_save").get<std::string>();
  fs::create_directories(mine / "media");
  const fs::path alone = mine / "media" / "alone.png", shared = mine / "media" / "shared.png";
  const fs::path outside = t.base / "outside.png";
  for (const auto& f : {alone, shared, outside}) std::ofstream(f) << "png";
  // The other project names the shared file by its full path (in a form the library's listing
  // can't read: it still counts).
  {
    std::ifstream in(other / "project.json");
    json p = json::parse(in);
    p["media"].push_back({{"id", "11111111-1111-4111-8111-111111111111"},
                          {"path", shared.string()},
                          {"kind", "image"}});
    std::ofstream(other / "project.json") << p.dump();
  }
  const std::vector<std::pair<std::string, std::string>> items = {
      {"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa", "media/alone.png"},
      {"bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb", "media/shared.png"},
      {"cccccccc-cccc-4ccc-8ccc-cccccccccccc", outside.string()}};
  json ids = json::array();
  for (const auto& [id, path] : items) {
    t.ok(
        "command_execute",
        {{"call",
          {{"command", "media_import"},
           {"args",
            {{"media", {{"id", id}, {"path", path}, {"kind", "image"}, {"has_audio", false}}}}}}}});
    ids.push_back(id);
  }
  const json reply = t.ok("media_remove_unused", {{"ids", ids}});
  EXPECT_EQ(reply["undo_label"], "Remove unused media");
  EXPECT_TRUE(t.ok("project_get")["media"].empty());
  EXPECT_FALSE(fs::exists(alone));
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("HOME")) / ".local/share/Trash/files/alone.png"));
  EXPECT_TRUE(fs::exists(shared));
  EXPECT_TRUE(fs::exists(outside));
  // Undone, the items come back; the file in the Trash stays there.
  t.ok("history_undo");
  EXPECT_EQ(t.ok("project_get")["media"].size(), 3u);
}

// The request holds for the rest of the process (main reads it once the loop has ended), and a
// case that calls every command asks it too: the checks run in a process where none did first.
TEST(StorageCommands, RestartClosesTheMainWindowTheUsualWayAndEndsTheLoop) {
  if (!qm_engine::encode::testing::in_fresh_process()) return;
  TestApp t;
  t.ok("project_new", {{"title", "Kept"}});
  t.ok("command_execute",
       {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "A"}, {"start", 0}}}}}});
  EXPECT_FALSE(launch::restart_asked());
  EXPECT_EQ(t.ok("storage_restart"), nullptr);
  EXPECT_TRUE(launch::restart_asked());
  EXPECT_TRUE(t.shell.quit_asked());
  const auto calls = t.shell.calls();
  const auto closed = std::ranges::find(calls, "close_window main");
  ASSERT_NE(closed, calls.end());
  EXPECT_NE(std::find(closed, calls.end(), "quit"), calls.end())
      << "the window closes before the loop ends";
}

}  // namespace
}  // namespace qm_desktop
