// Page capture for programs without a window of their own (the tool server, tests): a thread
// that owns the window toolkit and its main loop, and blocking renders posted to it.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qm/engine/code/live_frames.hpp"
#include "qm/web/page_capture.hpp"

namespace qm_web {

class CaptureThread {
 public:
  // Starts the toolkit thread; the display check happens there.
  CaptureThread();
  ~CaptureThread();
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;

  // Why pages can't be rendered here ("code layers need a display ..."), or none.
  std::optional<std::string> unavailable() const;

  // Renders and waits, at most `limit_seconds`; then "a code layer took too long to render".
  std::expected<void, std::string> render(PageRender request, double limit_seconds = 600);
  // Starts a render and returns at once; `done` is called once, on the toolkit's thread. The
  // function answered stops the render, with the reason as its outcome.
  std::function<void(std::string reason)> start(PageRender request, RenderDone done);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The one capture thread of the process, started on first use.
CaptureThread& capture_thread();

// The layer's page with the frames of the videos its device screens show, decoded into
// `folder`/"screen/" (seconds of work for a long layer: keep it off the window thread).
std::string code_page_with_screens(const qm_core::logic::CodeRender& job,
                                   const std::filesystem::path& folder);

// Whether a render's page still has its screen videos to decode, or came through
// `code_page_with_screens` already.
enum class ScreenVideos { decode, ready };

// The render of a code layer's page with its frames going into `folder`/"frames.webm" (the
// see-through video the layer's clip draws; odd sizes are padded to even sides).
std::expected<PageRender, std::string> code_layer_request(
    const qm_core::logic::CodeRender& job, const std::filesystem::path& folder,
    ScreenVideos screens = ScreenVideos::decode);

// The render of a code layer's page drawn beside an export: as `code_layer_request`, and each
// frame handed to `live` as it is captured.
std::expected<PageRender, std::string> live_code_layer_request(
    const qm_core::logic::CodeRender& job, const std::filesystem::path& folder,
    std::shared_ptr<qm_engine::code::LiveFrames> live);

// Starts that render on `capture_thread()`; see `CodePageRenderer::start`.
std::function<void(std::string)> start_live_code_layer(
    const qm_core::logic::CodeRender& job, const std::filesystem::path& folder,
    std::shared_ptr<qm_engine::code::LiveFrames> live,
    qm_engine::code::CodePageRenderer::RenderDone done);

// Installs, as the engine's code-page renderer, one that renders through `capture_thread()`
// into the layer's "frames.webm".
void install_code_page_renderer();

}  // namespace qm_web
