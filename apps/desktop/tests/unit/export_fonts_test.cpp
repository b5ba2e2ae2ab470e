// An export waits for the font packs its project needs before it draws: the wait's progress is
// shown as the export's "fonts" phase, families that couldn't be fetched are named in the done
// export's notes, and cancelling during the wait ends the export with no file.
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
  t.ok("command_execute", {{"call", {{"command", "clip_add_text"},
                                     {"args", {{"text", "Hi"}, {"start", 0}, {"duration", 500'000}}}}}});
  exports::VideoExport job;
  job.project = t.app->state().lock_document()->project();
  job.timeline_end_us = 500'000;
  job.settings.width = 160;
  job.settings.height = 90;
  job.settings.fps = 10;
  return job;
}

TEST(ExportFonts, TheWaitIsTheFontsPhaseAndWhatFailedIsNoted) {
  TestApp t;
  Seen seen;
  std::atomic<bool> waited_first{false};
  exports::QueueHooks hooks;
  hooks.emit = seen.hook();
  hooks.wait_fonts = [&](const auto&, const auto&, const auto& progress) -> std::optional<std::vector<std::string>> {
    progress(0, 2000);
    progress(2000, 2000);
    waited_first = true;
    return std::vector<std::string>{"Noto Sans JP", "Noto Serif KR"};
  };
  exports::ExportQueue queue(hooks);
  const fs::path file = t.base / "fonts.mp4";
  queue.enqueue(small_export(t), file, false);
  queue.wait_idle();

  const auto events = seen.copy();
  std::vector<json> progress;
  json done;
  for (const auto& [name, payload] : events) {
    if (name == "export:progress") progress.push_back(payload);
    if (name == "export:done") done = payload;
  }
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress[0], json({{"done", 0}, {"total", 2000}, {"fps", 0}, {"eta_s", 0}, {"phase", "fonts"}}));
  EXPECT_EQ(progress[1]["phase"], "fonts");
  EXPECT_FALSE(progress[2].contains("phase")) << "drawing follows the fonts";
  ASSERT_TRUE(done.is_object());
  ASSERT_EQ(done["notes"].size(), 1u) << done;
  EXPECT_EQ(done["notes"][0],
            "These fonts couldn't be downloaded and were drawn with another font: Noto Sans JP, Noto Serif KR");
  EXPECT_TRUE(fs::exists(file));
}

TEST(ExportFonts, CancelledWhileWaitingLeavesNoFile) {
  TestApp t;
  Seen seen;
  std::atomic<bool> waiting{false};
  exports::QueueHooks hooks;
  hooks.emit = seen.hook();
  hooks.wait_fonts = [&](const auto&, const std::function<bool()>& cancelled,
                         const auto&) -> std::optional<std::vector<std::string>> {
    waiting = true;
    while (!cancelled()) std::this_thread::sleep_for(5ms);
    return std::nullopt;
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

}  // namespace
}  // namespace qm_desktop
