// Off-screen page capture: a page body becomes a numbered sequence of frames. The page is
// written into a folder as "page.html", opened in web views that are never shown (one web
// process per lane), stepped to each frame's time and grabbed, and the frames go in order to a
// sink, or to PNG files in the folder.
//
// Pages are kept to themselves: they are served from their own folder (and the page library
// beside it) under a scheme of their own with a content policy that allows no network, they
// can't navigate away, their web process has a memory limit, and each frame has a time limit.
// The page's clock, timers, animation frames and random numbers follow the frame's time, so
// the same page at the same time gives the same pixels.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/engine/code/code_frames.hpp"
#include "qm/web/frame_pool.hpp"

namespace qm_web {

using qm_engine::code::PixelLayout;

// Where frames go, on the render's writer thread: strictly in index order, each once.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                                 const PixelLayout& layout) = 0;
  // A frame whose buffer (of exactly the frame's pixels) the sink may keep: a sink that keeps
  // pictures moves the bytes out and hands them back to the buffer's pool when it lets them go.
  // Unless a sink says otherwise, it is `frame`.
  virtual std::expected<void, std::string> keep_frame(PooledBytes& pixels,
                                                      const PixelLayout& layout) {
    return frame(pixels.bytes(), layout);
  }
  // After the last frame.
  virtual std::expected<void, std::string> finish() = 0;
};

struct PageRender {
  std::string html;  // placed inside the page's body as it is
  std::filesystem::path folder;
  std::unique_ptr<FrameSink> sink;  // none: PNG files "00000.png"... in `folder`
  // Instead of `sink`: a sink for each lane's run of frames (the run's number, its first frame
  // and how many), so that the runs are drawn and written side by side, each sink on a thread of
  // its own; `join` is called once after the last run is finished, with the number of runs.
  using RunSinks = std::function<std::expected<std::unique_ptr<FrameSink>, std::string>(
      std::uint32_t run, std::uint32_t first, std::uint32_t count)>;
  using Join = std::function<std::expected<void, std::string>(std::uint32_t runs)>;
  RunSinks run_sinks;
  Join join;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;  // 0 counts as 1
  std::uint32_t frames = 0;
  // A frame whose page work takes longer ends the render.
  double frame_seconds = 20;
  // At most this many lanes (0: as `lane_count` gives them).
  std::uint32_t lanes = 0;
  // The page's web process is ended above this many megabytes.
  std::uint32_t memory_mb = 1536;
};

using RenderProgress = std::function<void(float)>;
using RenderDone = std::function<void(std::expected<void, std::string>)>;

// Starts a render on the GTK main thread and returns at once; `done` is called once, on that
// thread, when it ends. `progress` gets the share of frames handed out after each frame.
// The returned handle stops the render (with `reason` as its outcome) when called.
std::function<void(std::string reason)> render_page(PageRender request, RenderProgress progress,
                                                    RenderDone done);

// The text of "page.html" for a page body.
std::string compose_page(std::string_view html);

// Makes the page library present in `base`/"lib" (a file of the right size is left alone).
std::expected<void, std::string> install_page_library(const std::filesystem::path& base);

// Lanes for a render: QM_WEB_LANES (an unsigned number, "+" allowed: 0 is 1, above 8 is 8;
// anything else 3), at most one for each started 30 frames.
std::uint32_t lane_count(const char* variable, std::uint32_t frames);

// The shortest decimal text that reads back as `t` ("0", "1.5").
std::string seconds_text(double t);

}  // namespace qm_web
