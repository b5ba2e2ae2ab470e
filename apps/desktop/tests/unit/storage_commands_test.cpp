// The storage commands through the bridge, in the tests' own home: usage of the program's
// cache folder, refused moves, and a move that reports its progress and is remembered for the
// next start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "qm/core/folders.hpp"
#include "support/test_app.hpp"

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
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    for (const auto& e : t.shell.events())
      if (e.name == "storage:cache-move") last = e.payload;
    if (last.is_object() && last["state"] != "moving") break;
    std::this_thread::sleep_for(5ms);
  }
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
