// An export waits for the font packs its project needs before it draws: the wait's progress is
// shown as the export's "fonts" phase, fonts that couldn't be fetched stop it with
// "export:fonts_missing" and no file, and cancelling during the wait ends it with no file. The
// queue says when it starts running exports and when none is left (the paused preview rests
// meanwhile), the fonts wait holding the first export at a known point.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "exports/export_queue.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::TestApp;

struct Seen {
  std::mutex m;
  std::vector<std::pair<std::string, json>> events;
  std::vector<std::pair<std::string, json>> copy() {
    std::lock_guard lock(m);
    return events;
  }
  // The queue's event hook, recording into this.
  std::function<void(std::string_view, const json&)> hook() {
    return [this](std::string_view name, const json& payload) {
      std::lock_guard lock(m);
      events.emplace_back(std::string(name), payload);
    };
  }
};

exports::VideoExport small_export(TestApp& t) {
  t.ok("project_new", {{"title", "Fonts"}});
  t.ok("command_execute", {{"call",
                            {{"command", "clip_add_text"},
                             {"args", {{"text", "Hi"}, {"start", 0}, {"duration", 500'000}}}}}});
  exports::VideoExport job;
  job.project = t.app->state().lock_document()->project();
  job.timeline_end_us = 500'000;
  job.settings.width = 160;
  job.settings.height = 90;
  job.settings.fps = 10;
  return job;
}

TEST(ExportFonts, TheWaitIsTheFontsPhaseAndFontsThatCantBeHadStopTheExport) {
  TestApp t;
  Seen seen;
  exports::QueueHooks hooks;
  hooks.emit = seen.hook();
  const std::vector<exports::MissingFont> missing{
      {"jpan", "Japanese", "Noto Sans JP", 11407216, std::nullopt},
      {"kore", "Korean", "Noto Serif KR", 4000, "Noto Sans CJK KR"}};
  hooks.wait_fonts = [&](const auto&, const auto&, const auto& progress) -> exports::FontsWait {
    progress(0, 2000);
    progress(2000, 2000);
    return missing;
  };
  exports::ExportQueue queue(hooks);
  const fs::path file = t.base / "fonts.mp4";
  queue.enqueue(small_export(t), file, false);
  queue.wait_idle();

  std::vector<json> progress;
  json told;
  bool done = false;
  for (const auto& [name, payload] : seen.copy()) {
    if (name == "export:progress") progress.push_back(payload);
    if (name == "export:fonts_missing") told = payload;
    done = done || name == "export:done";
  }
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0],
            json({{"done", 0}, {"total", 2000}, {"fps", 0}, {"eta_s", 0}, {"phase", "fonts"}}));
  EXPECT_EQ(progress[1]["phase"], "fonts");
  EXPECT_FALSE(done);
  EXPECT_EQ(told["fonts"][0], (json{{"id", "jpan"},
                                    {"script", "Japanese"},
                                    {"family", "Noto Sans JP"},
                                    {"bytes", 11407216},
                                    {"system_font", nullptr}}));
  EXPECT_EQ(told["fonts"][1]["system_font"], "Noto Sans CJK KR");
  EXPECT_EQ(told["message"], exports::fonts_missing_message(missing));
  EXPECT_FALSE(fs::exists(file));
}

// What the person is told: the families, then those this computer can't stand in for, or its
// own fonts offered when it can for each.
TEST(ExportFonts, TheMessageNamesWhatIsMissingAndWhatCanStandIn) {
  const exports::MissingFont jp{"jpan", "Japanese", "Noto Sans JP", 1, std::nullopt};
  const exports::MissingFont he{"hebr", "Hebrew", "Noto Serif Hebrew", 1, std::nullopt};
  exports::MissingFont kr{"kore", "Korean", "Noto Serif KR", 1, "Noto Sans CJK KR"};
  EXPECT_EQ(exports::fonts_missing_message({jp, he}),
            "Couldn't download Noto Sans JP and Noto Serif Hebrew (no connection?). This computer "
            "has no font for "
            "Noto Sans JP or Noto Serif Hebrew either, so that text would show as boxes. Try again "
            "when online.");
  EXPECT_EQ(exports::fonts_missing_message({kr, jp}),
            "Couldn't download Noto Serif KR and Noto Sans JP (no connection?). This computer has "
            "no font for "
            "Noto Sans JP either, so that text would show as boxes. Try again when online.");
  EXPECT_EQ(exports::fonts_missing_message({kr}),
            "Couldn't download Noto Serif KR (no connection?). Try again when online, or export "
            "with this "
            "computer's own font for it (the preview uses it too).");
}

TEST(ExportFonts, CancelledWhileWaitingLeavesNoFile) {
  TestApp t;
  Seen seen;
  std::atomic<bool> waiting{false};
  exports::QueueHooks hooks;
  hooks.emit = seen.hook();
  hooks.wait_fonts = [&](const auto&, const std::function<bool()>& cancelled,
                         const auto&) -> exports::FontsWait {
    waiting = true;
    while (!cancelled()) std::this_thread::sleep_for(5ms);
    return exports::FontsCancelled{};
  };
  exports::ExportQueue queue(hooks);
  const fs::path file = t.base / "never.mp4";
  queue.enqueue(small_export(t), file, false);
  ASSERT_TRUE(testing::wait_until([&] { return waiting.load(); }, 30s));
  EXPECT_TRUE(queue.cancel(std::nullopt));
  queue.wait_idle();
  bool cancelled = false, done = false;
  for (const auto& [name, payload] : seen.copy()) {
    cancelled = cancelled || name == "export:cancelled";
    done = done || name == "export:done";
  }
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(done);
  EXPECT_FALSE(fs::exists(file));
}

TEST(ExportFonts, TheQueueSaysWhenItStartsRunningAndWhenNoExportIsLeft) {
  TestApp t;
  Seen seen;
  std::mutex m;
  std::vector<bool> told;
  std::atomic<bool> waiting{false}, go{false};
  exports::QueueHooks hooks;
  hooks.emit = seen.hook();
  hooks.running = [&](bool on) {
    std::lock_guard lock(m);
    told.push_back(on);
  };
  hooks.wait_fonts = [&](const auto&, const auto&, const auto&) -> exports::FontsWait {
    waiting = true;
    while (!go) std::this_thread::sleep_for(5ms);
    return exports::FontsReady{};
  };
  const auto heard = [&] {
    std::lock_guard lock(m);
    return told;
  };
  exports::ExportQueue queue(hooks);
  queue.enqueue(small_export(t), t.base / "one.mp4", false);
  queue.enqueue(small_export(t), t.base / "two.mp4", false);
  ASSERT_TRUE(testing::wait_until([&] { return waiting.load(); }, 30s));
  EXPECT_EQ(heard(), std::vector<bool>{true});
  go = true;
  queue.wait_idle();
  // One word each way for the two exports run back to back.
  EXPECT_EQ(heard(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(fs::exists(t.base / "one.mp4"));
  EXPECT_TRUE(fs::exists(t.base / "two.mp4"));

  // A later export starts the word again.
  queue.enqueue(small_export(t), t.base / "three.mp4", false);
  queue.wait_idle();
  EXPECT_EQ(heard(), (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace qm_desktop
