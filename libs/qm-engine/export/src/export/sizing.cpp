/*
 * Works out how large the exported picture is, and maps format and engine names to their kinds.
 * output_size takes one of three routes: the project's shape built on a short side, the width
 * asked for, or the canvas size. Each route makes the sides even and ends in bounded, which
 * answers a side out of range with the text of size_error.
 */
#include "qm/engine/export/sizing.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qm_engine::export_ {
namespace {

// Rounds a whole number up to even.
constexpr std::uint64_t up_even(std::uint64_t x) { return (x + 1) & ~std::uint64_t{1}; }
constexpr std::uint64_t down_even(std::uint64_t x) { return x & ~std::uint64_t{1}; }

// The aspect's sides, never zero, so the quotients below are defined.
std::pair<std::uint64_t, std::uint64_t> safe_sides(const Aspect& aspect) {
  const auto [w, h] = aspect.sides();
  return {std::max<std::uint64_t>(w, 1), std::max<std::uint64_t>(h, 1)};
}

// The aspect's shape with `s` on its short side; each side even.
std::pair<std::uint64_t, std::uint64_t> with_short_side(const Aspect& aspect, std::uint64_t s) {
  const auto [aw, ah] = safe_sides(aspect);
  // Multiplying before dividing keeps the loss under a pixel. A short side of 480 at 16:9 gives
  // 853, evened up to 854, by 480.
  if (aw < ah) return {up_even(s), up_even(s * ah / aw)};
  return {up_even(s * aw / ah), up_even(s)};
}

// Takes 64-bit sides so that the limits are tested on the full numbers, before narrowing could cut
// them down to something that looks allowed.
std::expected<Size, std::string> bounded(std::uint64_t w, std::uint64_t h) {
  if (w < min_side || h < min_side || w > max_side || h > max_side)
    return std::unexpected(size_error(w, h));
  return Size{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace

std::string size_error(std::uint64_t width, std::uint64_t height) {
  return fmt::format(
      "the export size {} x {} is not allowed: each side must be from {} to {} pixels", width,
      height, min_side, max_side);
}

Size canvas_size(const Aspect& aspect) {
  const auto [w, h] = with_short_side(aspect, 1080);
  // Only absurd custom shapes pass 32 bits; the export sizes above refuse them anyway.
  constexpr std::uint64_t cap = 0xFFFFFFFEu;
  // The cap is the largest even number that fits 32 bits, so a capped side stays even.
  return Size{static_cast<std::uint32_t>(std::min(w, cap)),
              static_cast<std::uint32_t>(std::min(h, cap))};
}

std::expected<Size, std::string> output_size(const SizeRequest& request, const Aspect& aspect) {
  if (request.match_source_aspect) {
    // The request gives only the short side here, and the shape comes from the project: 1280 x 720
    // asked of a 9:16 project gives 720 x 1280. A single side counts as the short one, whether it
    // was the width or the height.
    std::uint64_t s = 1080;
    if (request.width && request.height)
      s = std::min(*request.width, *request.height);
    else if (request.height)
      s = *request.height;
    else if (request.width)
      s = *request.width;
    // This bounds the short side only; a long shape can still go past the limit, which bounded
    // then refuses.
    s = std::clamp<std::uint64_t>(s, 2, 16384);
    const auto [w, h] = with_short_side(aspect, s);
    return bounded(w, h);
  }
  if (request.width) {
    const std::uint64_t w = down_even(*request.width);
    if (request.height) return bounded(w, down_even(*request.height));
    const auto [aw, ah] = safe_sides(aspect);
    // The height follows from the width as asked, not as evened: 1281 at 16:9 gives 1280 x 720.
    return bounded(w, up_even(std::uint64_t{*request.width} * ah / aw));
  }
  const Size canvas = canvas_size(aspect);
  return bounded(canvas.width, canvas.height);
}

// A missing or unknown format gives MP4, so this can't fail, unlike the engine lookups below,
// which answer nothing for a name they don't know.
FileKind file_kind(std::optional<std::string_view> format) {
  const std::string_view f = format.value_or("");
  if (f == "mov" || f == "mov_alpha") return {"mov", AnimatedKind::none, true};
  if (f == "gif") return {"gif", AnimatedKind::gif, false};
  if (f == "webp") return {"webp", AnimatedKind::webp, false};
  if (f == "webm") return {"webm", AnimatedKind::none, false};
  if (f == "svg") return {"svg", AnimatedKind::none, false};
  if (f == "lottie") return {"json", AnimatedKind::none, false};
  return {"mp4", AnimatedKind::none, false};
}

std::optional<SpeechEngine> speech_engine(std::string_view name) {
  if (name == "on_device") return SpeechEngine::on_device;
  if (name == "elevenlabs") return SpeechEngine::elevenlabs;
  if (name == "groq") return SpeechEngine::groq;
  if (name == "whisper") return SpeechEngine::whisper;
  return std::nullopt;
}

std::optional<VoiceEngine> voice_engine(std::string_view name) {
  if (name == "system") return VoiceEngine::system;
  if (name == "elevenlabs") return VoiceEngine::elevenlabs;
  return std::nullopt;
}

// Gives left, top, width and height as fractions of the canvas, with the picture centred and never
// enlarged: 960 x 540 on 1920 x 1080 gives 0.25, 0.25, 0.5, 0.5. A side of 0 or 1 counts as no
// size, and the whole canvas is used.
std::array<double, 4> fit_rect(std::uint32_t canvas_width, std::uint32_t canvas_height,
                               std::uint32_t picture_width, std::uint32_t picture_height) {
  if (canvas_width <= 1 || canvas_height <= 1 || picture_width <= 1 || picture_height <= 1)
    return {0.0, 0.0, 1.0, 1.0};
  const double cw = canvas_width, ch = canvas_height, pw = picture_width, ph = picture_height;
  const double scale = std::min({cw / pw, ch / ph, 1.0});
  const double w = scale * pw / cw;
  const double h = scale * ph / ch;
  return {(1.0 - w) / 2.0, (1.0 - h) / 2.0, w, h};
}

}  // namespace qm_engine::export_
