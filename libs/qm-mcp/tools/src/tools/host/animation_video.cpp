/*
 * Turns a large animation into its video on the calling thread before a reader needs it, and
 * reports an error only when the making was stopped.
 */
#include "tools/host/animation_video.hpp"

#include <filesystem>
#include <system_error>

#include "qm/core/logic/canvas.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/mcp/tools/call_control.hpp"

namespace qm_mcp::animation_video {

std::expected<void, std::string> make_for_call(const std::string& path, std::uint64_t& base) {
  if (!qm_core::logic::may_be_animated_image(path)) return {};
  const auto info = qm_engine::animated::probe(path);
  if (!info || !info->large) return {};
  std::error_code ec;
  if (const auto target = qm_engine::animated::video_target(path);
      target && std::filesystem::exists(*target, ec))
    return {};
  const CallControl& control = current_call_control();
  qm_engine::animated::ConvertControl convert;
  convert.stop = [&control] { return control.cancel_requested(); };
  std::uint64_t frames = 0;
  // `base` is captured by value, so every report counts from where this animation began: with base
  // 100 and 40 frames it runs up to 140 of 140.
  convert.progress = [&control, &frames, base](std::uint32_t done, std::uint32_t total) {
    frames = total;
    if (control.progress) control.progress(base + done, base + total);
  };
  const auto made = qm_engine::animated::video_path(path, convert);
  // `frames` is still 0 if no progress was reported, and then `base` stays as it was.
  base += frames;
  if (!made && made.error() == qm_engine::animated::kConversionStopped)
    return std::unexpected(std::string(cancelled_text));
  return {};
}

std::expected<void, std::string> make_for_call(const std::string& path) {
  std::uint64_t base = 0;
  return make_for_call(path, base);
}

}  // namespace qm_mcp::animation_video
