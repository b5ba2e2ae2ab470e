// Code layers' rendered frames: the pixels a page capture hands over and how they become
// straight-alpha RGBA, the page renderer a program plugs in (the engine itself links no web
// engine), and the finished frames a code layer's clip draws from.
//
// A code layer's frames live in the code cache folder as "<key>/frames.webm" (see-through VP9)
// beside an empty "<key>/done" written once the video is complete.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/logic/code_layers.hpp"

namespace qm_engine::code {

class LiveFrames;

// How the bytes of a captured frame are laid out.
struct PixelLayout {
  std::size_t stride = 0;      // bytes from one row to the next
  bool rgba = true;            // R G B A; false: B G R A
  bool premultiplied = false;  // colours already multiplied by alpha
  bool bottom_up = false;      // the first row in memory is the picture's bottom row
  bool operator==(const PixelLayout&) const = default;
};

// Straight-alpha RGBA, top row first, width x 4 bytes a row. Empty when `pixels` is shorter
// than the layout says.
std::vector<std::uint8_t> straight_rgba(std::span<const std::uint8_t> pixels,
                                        const PixelLayout& layout, std::uint32_t width,
                                        std::uint32_t height);

// Renders one code layer's page into `folder`/"frames.webm" (the folder exists and is empty).
// Programs that can show web pages install one; without it code layers stay blank.
class CodePageRenderer {
 public:
  virtual ~CodePageRenderer() = default;
  // Why pages can't be drawn in this process (no display, say), or none when they can.
  virtual std::optional<std::string> unavailable() const = 0;
  virtual std::expected<void, std::string> render(const qm_core::logic::CodeRender& job,
                                                  const std::filesystem::path& folder) = 0;
  // Starts `render` and returns at once, handing each frame to `frames` too as it is captured;
  // `done` is called once, on another thread, with the outcome. The function answered stops it
  // (the outcome is then the reason given). An empty function: this renderer only draws whole
  // layers.
  using RenderDone = std::function<void(std::expected<void, std::string>)>;
  virtual std::function<void(std::string)> start(const qm_core::logic::CodeRender& /*job*/,
                                                 const std::filesystem::path& /*folder*/,
                                                 std::shared_ptr<LiveFrames> /*frames*/,
                                                 RenderDone /*done*/) {
    return {};
  }
};

void set_code_page_renderer(std::shared_ptr<CodePageRenderer> renderer);
std::shared_ptr<CodePageRenderer> code_page_renderer();

// "frames.webm" of a finished code layer (its folder holds "done"); else, while its page is
// drawn beside an export, the stand-in its frames are read through (see live_frames.hpp); or none.
std::optional<std::filesystem::path> code_frames_file(const qm_core::logic::CodeRender& job);
// "frames.webm" of a finished code layer only.
std::optional<std::filesystem::path> finished_code_frames_file(
    const qm_core::logic::CodeRender& job);

// Where a code layer shows at `local_us` into its clip, in microseconds into its frames: looping
// layers wrap over their length, others hold their last frame.
std::int64_t code_frame_time(const qm_core::logic::CodeRender& job, std::int64_t local_us);

}  // namespace qm_engine::code
