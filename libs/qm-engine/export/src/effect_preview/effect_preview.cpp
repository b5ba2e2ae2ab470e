/*
 * Renders an effect as one JPEG strip of frames side by side and keeps it in a cache folder.
 * effect_preview answers from the cache when it can; on a miss it makes sure the two sample plates
 * exist, builds a small project around them, renders frames about the moment kMiddleUs and stores
 * the encoded result. preview_project and render_preview_strip both take their window from
 * half_span, so the effect layer and the sampled times stay matched.
 */
#include "qm/engine/effect_preview/effect_preview.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <system_error>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/assets/stand_in.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "qm/engine/preview/jpeg.hpp"

namespace qm_engine::effect_preview {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
using qm_core::Time;

namespace {

// plate_pixels places its shapes by fixed numbers that fit this size, so the two must change
// together.
constexpr std::uint32_t kPlateW = 960, kPlateH = 540;
constexpr int kQuality = 82;

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses make this a variable; without them the line would declare a function.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes through "<stem>.part<ext>"-style names: a reader never meets half a file.
bool write_then_move(const fs::path& target, const fs::path& part,
                     std::span<const std::uint8_t> bytes) {
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the check after it also catches a write that fails late,
    // before the rename can publish the file.
    out.close();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  return !ec;
}

media::MediaRef plate_media(std::string_view id, const fs::path& path) {
  media::MediaRef m;
  m.id = *qm_core::MediaId::parse(id);
  m.path = qm_core::text::utf8::path_text(path);
  // Screen-video clips draw video media; the decoder reads a picture as a one-frame video.
  m.kind = media::MediaKind::video;
  m.duration = Time{4000000};
  m.width = kPlateW;
  m.height = kPlateH;
  m.has_audio = false;
  return m;
}

// The outgoing picture is a light disc on teal, the incoming a dark block on orange.
std::vector<std::uint8_t> plate_pixels(bool outgoing) {
  std::vector<std::uint8_t> rgb(std::size_t{kPlateW} * kPlateH * 3);
  for (std::uint32_t y = 0; y < kPlateH; ++y)
    for (std::uint32_t x = 0; x < kPlateW; ++x) {
      std::array<std::uint8_t, 3> c;
      if (outgoing) {
        // x and y are unsigned: without the casts the difference would wrap left of 300. 22500 is
        // 150², a disc of radius 150 about (300, 270): at x = 449, y = 270 the sum is 22201 and
        // inside, at x = 450 it is 22500 and outside.
        const long dx = long(x) - 300, dy = long(y) - 270;
        c = dx * dx + dy * dy < 22500 ? std::array<std::uint8_t, 3>{232, 220, 196}
                                      : std::array<std::uint8_t, 3>{26, 58, 66};
      } else {
        c = x >= 520 && x < 860 && y >= 120 && y < 420 ? std::array<std::uint8_t, 3>{28, 24, 32}
                                                       : std::array<std::uint8_t, 3>{196, 114, 72};
      }
      std::memcpy(&rgb[(std::size_t{y} * kPlateW + x) * 3], c.data(), 3);
    }
  return rgb;
}

// Shared by all threads of this process; the static is built once, on first use, even when several
// arrive together.
std::mutex& preview_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// The name joins the effect's id with a hash of its text form and the three sizes, so a changed
// text or another size leads to a different file.
fs::path preview_cache_path(const TransitionEffect& effect, const fs::path& cache_folder,
                            std::uint32_t width, std::uint32_t height, std::uint32_t frames) {
  std::string key = qm_core::rec::to_text(effect);
  // Byte 0xFF never occurs in UTF-8, so it marks where the text ends and the numbers begin.
  key.push_back(static_cast<char>(0xFF));
  // Four bytes per number, lowest first on every machine: 300 goes in as 2C 01 00 00. Another
  // order would rename the strips already cached.
  for (const std::uint32_t v : {frames, width, height})
    for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>(v >> (8 * i)));
  return cache_folder /
         fmt::format("{}-{:016x}.jpg", effect.id.to_string(), qm_core::text::sip_hash13(key));
}

std::expected<std::pair<media::MediaRef, media::MediaRef>, std::string> make_plates(
    const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  for (const bool outgoing : {true, false}) {
    const fs::path file = folder / (outgoing ? "outgoing.png" : "incoming.png");
    // A plate already on disk is reused as it is, even after plate_pixels changes. A failed lookup
    // counts as absent, and the plate is drawn again.
    if (fs::exists(file, ec)) continue;
    const auto rgb = plate_pixels(outgoing);
    // Drawn under another name and renamed once complete, so the check above can't take a
    // half-written plate for a finished one.
    const fs::path part = folder / (outgoing ? "outgoing.part.png" : "incoming.part.png");
    if (auto written = sprite::write_png_file(
            part, {rgb, kPlateW, kPlateH, sprite::PngChannels::rgb, kPlateW * 3});
        !written)
      return std::unexpected(written.error());
    fs::rename(part, file, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return std::pair{plate_media("a1a1a1a1-a1a1-4a1a-8a1a-a1a1a1a1a1a1", folder / "outgoing.png"),
                   plate_media("b2b2b2b2-b2b2-4b2b-8b2b-b2b2b2b2b2b2", folder / "incoming.png")};
}

// Half the stretch of time shown, in microseconds. The whole is capped at 6 s for clip effects and
// 3 s for others, and is at least 0.1 s, so the result is never 0: a 5 s transition gives
// min(5000000, 3000000) / 2 = 1500000, a 40 ms one 50000.
std::int64_t half_span(const TransitionEffect& effect) {
  const bool clip_effect = effect.kind == qm_core::model::clip_effect::EffectKind::clip;
  const std::int64_t cap = clip_effect ? 6000000 : 3000000;
  if (effect.duration.us < 100000) return 50000;
  return std::min(effect.duration.us, cap) / 2;
}

// A transition gets two clips that meet at kMiddleUs, with the effect on the second. A clip effect
// gets one clip and an effect layer from kMiddleUs − h to kMiddleUs + h, so kMiddleUs must be at
// least 3000000, the largest h, or the layer would begin before time 0.
qm_core::model::project::Project preview_project(const TransitionEffect& effect,
                                                 const media::MediaRef& outgoing,
                                                 const media::MediaRef& incoming) {
  auto p = qm_core::model::project::new_project("Effect preview");
  p.effects.push_back(effect);
  const std::int64_t h = half_span(effect);
  if (effect.kind != qm_core::model::clip_effect::EffectKind::clip) {
    auto a = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen, Time{0},
                              Time{kMiddleUs});
    a.media_id = outgoing.id;
    auto b = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen, Time{kMiddleUs},
                              Time{kMiddleUs});
    b.media_id = incoming.id;
    clip::ClipTransition in;
    in.kind = effect.fallback;
    in.duration = effect.duration;
    in.effect = effect.id;
    b.transition_in = in;
    p.media = {outgoing, incoming};
    p.timeline.clips = {std::move(a), std::move(b)};
    return p;
  }
  const auto settings = effect.clip.value_or(qm_core::model::clip_effect::ClipEffectSettings{});
  // Stays empty when the effect needs no person or no person media can be had; the incoming plate
  // is then shown instead.
  std::optional<media::MediaRef> presenter;
  if (settings.needs == qm_core::model::clip_effect::EffectNeeds::person)
    if (auto person = stand_in::person_media()) presenter = std::move(*person);
  const media::MediaRef shown = presenter ? *presenter : incoming;
  auto subject = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen, Time{0},
                                  Time{2 * kMiddleUs});
  subject.media_id = shown.id;
  subject.fit = clip::ContentFit{clip::ImageFit::cover, 0, -0.45f};
  auto layer = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects,
                                Time{kMiddleUs - h}, Time{2 * h});
  clip::LabEffectContent lab;
  lab.effect = effect.id;
  // Aimed at the sample clip, so the frame draws it over that clip's picture.
  lab.target = clip::EffectTarget::clip(subject.id);
  if (presenter) lab.subject = clip::EffectSubject::person();
  layer.content = clip::ClipContent{lab};
  p.media = {shown};
  // The layer's target has read subject.id by now; that must happen before subject is moved from
  // here.
  p.timeline.clips = {std::move(subject), std::move(layer)};
  return p;
}

std::expected<std::vector<std::uint8_t>, std::string> render_preview_strip(
    const TransitionEffect& effect, const fs::path& plates_folder, std::uint32_t width,
    std::uint32_t height, std::uint32_t frames) {
  auto plates = make_plates(plates_folder);
  if (!plates) return std::unexpected(std::move(plates.error()));
  const auto project = preview_project(effect, plates->first, plates->second);
  auto renderer = export_::FrameRenderer::create(width, height);
  if (!renderer) return std::unexpected(export_::to_text(renderer.error()));
  // Zero frames would give an empty strip and a zero divisor in the time formula below.
  frames = std::max(frames, 1u);
  const std::size_t strip_w = std::size_t{width} * frames;
  std::vector<std::uint8_t> strip(strip_w * height * 4, 0);
  const std::int64_t h = half_span(effect);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The centre of each of `frames` equal slices of the window, so its very ends are not sampled.
    // With h = 500000 and 4 frames the offsets from kMiddleUs are −375000, −125000, 125000 and
    // 375000.
    const std::int64_t t =
        (kMiddleUs - h) + 2 * h * (2 * std::int64_t(i) + 1) / (2 * std::int64_t(frames));
    auto frame = renderer->render_rgba(project, t);
    if (!frame) return std::unexpected(export_::to_text(frame.error()));
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t from = (std::size_t{y} * width + x) * 4;
        // Each strip row holds that row of every frame in turn. With width 100, 3 frames, i = 1, y
        // = 2 and x = 5 the pixel is 2 × 300 + 100 + 5 = 705, so byte 2820.
        const std::size_t to = (std::size_t{y} * strip_w + std::size_t{i} * width + x) * 4;
        std::copy_n(frame->begin() + std::ptrdiff_t(from), 3, strip.begin() + std::ptrdiff_t(to));
        strip[to + 3] = 255;
      }
  }
  return preview::encode_jpeg(strip, std::uint32_t(strip_w), height, kQuality);
}

std::expected<std::vector<std::uint8_t>, std::string> effect_preview(const TransitionEffect& effect,
                                                                     const fs::path& cache_folder,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     std::uint32_t frames) {
  const fs::path path = preview_cache_path(effect, cache_folder, width, height, frames);
  // Looked up before the lock, so a cached strip needn't wait for another strip's render.
  if (auto cached = read_file(path)) return std::move(*cached);
  const std::scoped_lock one_at_a_time(preview_lock());
  // Another call may have stored this same strip while this one waited for the lock.
  if (auto cached = read_file(path)) return std::move(*cached);
  auto strip = render_preview_strip(effect, cache_folder / "plates", width, height, frames);
  if (!strip) return strip;
  std::error_code ec;
  fs::create_directories(cache_folder, ec);
  // The part file lies beside its target, ending in .part instead of .jpg, because a rename across
  // file systems would fail.
  fs::path part = path;
  part.replace_extension("part");
  write_then_move(path, part, *strip);  // the strip is answered whether or not it could be kept
  return strip;
}

}  // namespace qm_engine::effect_preview
