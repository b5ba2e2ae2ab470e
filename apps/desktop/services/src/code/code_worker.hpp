// Code layers in the window: a worker thread renders the pages of the open project's code
// layers into the code cache folder, one at a time, the one nearest the preview's playhead
// first. The page capture itself runs on the window thread; the worker waits for it. A render
// is shared with other processes through the cache: a lock file per layer keeps two of them
// from rendering it at once, and "done" in the layer's folder ends all later work on it.
//
// Events: "task:progress" {"tool": "code_render", "progress"} while a page renders,
// "code:rendered" {"key"} when its frames are complete, "code:error" {"key", "message"} when it
// failed, "code:missing" {} when its page names pictures the pictures folder lacks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "qm/core/logic/code_layers.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::code {

using qm_core::logic::CodeRender;

// The layers this process renders now, and those that failed here (not tried again until the
// program starts anew).
struct CodeJobRegistry {
  std::mutex lock;
  std::set<std::string, std::less<>> started;
  std::set<std::string, std::less<>> failed;
};
CodeJobRegistry& code_job_registry();

// The unrendered code layer nearest `playhead_us`: one under it first, then the next to start
// after it, then those that already ended, the latest end first. Ties keep timeline order.
std::optional<CodeRender> pick_code_job(const qm_core::model::project::Project& project,
                                        std::int64_t playhead_us);

// True while some code layer of the project has neither complete frames nor a failure here.
bool code_layers_pending(const qm_core::model::project::Project& project);

// Renders one page into the folder's "frames.webm" on the window thread. `done` is called once
// with the outcome; the answer stops the render early with that text as its error.
using CaptureProgress = std::function<void(float)>;
using CaptureDone = std::function<void(std::expected<void, std::string>)>;
using CaptureStop = std::function<void(std::string)>;
using CodeCapture =
    std::function<CaptureStop(const CodeRender& job, const std::filesystem::path& folder,
                              CaptureProgress progress, CaptureDone done)>;
// The work a page needs before its capture (decoding the videos its screens show), on the
// worker's thread: the page to capture.
using CodePreparation =
    std::function<std::string(const CodeRender& job, const std::filesystem::path& folder)>;

class CodeWorker {
 public:
  explicit CodeWorker(services::Host& app);
  // Stops the thread (a render in hand is stopped) and joins it.
  ~CodeWorker();
  CodeWorker(const CodeWorker&) = delete;
  CodeWorker& operator=(const CodeWorker&) = delete;

  // Without a capture no layer is rendered (pages need the window system). The preparation, if
  // any, runs on the worker's thread before each capture.
  void set_capture(CodeCapture capture, CodePreparation preparation = nullptr);
  // The cache's size limit in bytes ("storage.limit"; none: no limit), read before each
  // pruning pass after a render. Unset, that pass prunes only the code renders.
  void set_cache_limit(std::function<std::optional<std::uint64_t>()> limit) {
    std::scoped_lock guard(capture_mutex_);
    cache_limit_ = std::move(limit);
  }
  bool has_capture();
  // How long a render may take before it counts as "rendering took too long".
  void set_render_limit(std::chrono::milliseconds limit) { limit_ = limit; }
  // Starts the thread: a pass every 400 ms, and every ten minutes the open project's finished
  // frames are marked as used so the cache prune keeps them.
  void start();

  std::optional<CodeRender> next_job();
  // Renders one layer to the end, success or failure.
  void render(const CodeRender& job);
  void touch_markers();
  bool open_project_pending();

 private:
  void run(std::stop_token stop);
  void rendered();
  void prune();

  services::Host& app_;
  std::mutex capture_mutex_;
  CodeCapture capture_;
  CodePreparation preparation_;
  std::function<std::optional<std::uint64_t>()> cache_limit_;
  std::chrono::milliseconds limit_{std::chrono::minutes(10)};
  std::jthread thread_;
};

// At start: the engine's code folder (<cache>/code) and pictures gallery (<videos>/Graphics
// pictures), then the worker's thread.
void code_layers_setup(CodeWorker& worker);

}  // namespace qm_desktop::code
