// The frame-render thread ("qm-frames"): agents' and tools' frames of the window's project are
// drawn there, one job at a time in the order they were asked for, so a burst of frame requests
// from many connections never draws two frames at once. The thread starts with the first
// request and is joined when it is closed; a request after that is answered with the closed
// channel's text.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/model/project/aspect.hpp"
#include "qm/mcp/tools/export_request.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_desktop::state {
class AppState;
}
namespace qm_desktop::preview {
class PreviewSlot;
}

namespace qm_desktop::exports {
class KeptRenderer;
}  // namespace qm_desktop::exports

namespace qm_desktop::commands {

// What a window frame is drawn from: the open project, the preview's proxies and the renderer.
struct WindowFrameSources {
  state::AppState& state;
  preview::PreviewSlot& preview;
  exports::KeptRenderer& frames;
};

// What one frame request asks for.
struct WindowFrameJob {
  std::int64_t at_us = 0;
  std::uint32_t width = 0;
  // False: only the clip on top at that moment, in its media's own shape (isolate mode).
  bool whole_project = true;
  std::optional<qm_core::model::project::Aspect> aspect{};
  std::optional<qm_mcp::ReframeMode> reframe{};  // with `aspect`: laid out for it
  std::optional<std::vector<std::string>> clips{};
  // Drawn without the canvas colour (only the layers cover the picture).
  bool see_through = false;
  // How the window's thread draws it (set by `request_window_frame`).
  std::function<std::expected<qm_mcp::Picture, std::string>(const WindowFrameJob&)> draw{};
};

using FrameAnswer = std::expected<qm_mcp::Picture, std::string>;

class FrameThread {
 public:
  // `render` runs on the thread for each job.
  explicit FrameThread(std::function<FrameAnswer(const WindowFrameJob&)> render);
  // Answers the waiting jobs with the closed channel's text and joins the thread.
  ~FrameThread();
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

  // Queues the job and waits for its answer; safe from any thread. The lock is held only while
  // the job is queued, never while a frame draws.
  FrameAnswer request(WindowFrameJob job);
  // No request is taken from here on; waiting jobs are answered with the closed channel's text,
  // the running one finishes and the thread is joined. Not from the thread itself.
  void close();
  // Frames drawn so far.
  std::uint64_t served() const;

 private:
  struct Pending {
    WindowFrameJob job;
    std::promise<FrameAnswer> answer;
  };
  void loop();

  std::function<FrameAnswer(const WindowFrameJob&)> render_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Pending> queue_;
  bool closed_ = false;
  std::uint64_t served_ = 0;
  std::thread thread_;
};

// The texts of a request that can't be sent or whose answer can't come.
inline constexpr std::string_view closed_send_text = "sending on a closed channel";
inline constexpr std::string_view closed_answer_text = "receiving on a closed channel";

// What the frame thread does with a job of the window's: draws a copy of its project.
FrameAnswer draw_window_job(const WindowFrameSources& from, const WindowFrameJob& job);

// A frame of the project open in the window, drawn on the process's frame thread with the
// window's proxies where they are ready (the width held to 160..1920, a time before 0 as 0).
// The thread starts with the first request.
FrameAnswer request_window_frame(WindowFrameSources from, WindowFrameJob job);

}  // namespace qm_desktop::commands
