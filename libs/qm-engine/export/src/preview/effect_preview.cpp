/*
 * Shows what an effect or transition looks like by rendering it over two generated sample videos
 * and returning the frames side by side as one JPEG. effect_preview looks for a kept strip on disk
 * first. On a miss, render_preview_strip makes the sample videos, builds a small project around
 * the effect, renders it at evenly spread times and joins the pictures. The kept file's name
 * carries a hash of the effect and the strip's dimensions, so a change to either leads to a new
 * file. effect_preview renders under one mutex for the whole process.
 */
#include "qm/engine/preview/effect_preview.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/encode/webm_alpha.hpp"
#include "qm/engine/preview/jpeg.hpp"

namespace qm_engine::effect_preview {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::clip_effect::EffectKind;

namespace {

// plate_media repeats these numbers as literals (960, 540 and 9000000 µs for 9 s), so change both
// places together.
constexpr std::uint32_t plate_width = 960;
constexpr std::uint32_t plate_height = 540;
constexpr std::uint32_t plate_fps = 2;
constexpr std::uint32_t plate_seconds = 9;
constexpr const char* outgoing_id = "a1a1a1a1-a1a1-4a1a-8a1a-a1a1a1a1a1a1";
constexpr const char* incoming_id = "b2b2b2b2-b2b2-4b2b-8b2b-b2b2b2b2b2b2";

// A local static is built on first use and its construction is thread-safe, so no start-up order
// matters.
std::mutex& render_lock() {
  static std::mutex m;
  return m;
}

// Gives nullopt when the file can't be opened or a read breaks off; an empty file gives an empty
// vector instead.
std::optional<std::vector<std::uint8_t>> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Feeds the lowest byte first, so the hash, and with it the file name, doesn't depend on the
// machine's byte order.
void put_u32(qm_core::text::SipHash13& h, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  h.write(b, 4);
}

// One sample picture as a still video of 9 s (the renderer plays transitions between videos, and
// each side needs footage past its edge): made once, the file appearing only when finished.
std::expected<void, std::string> write_plate(const fs::path& file, bool outgoing) {
  std::error_code ec;
  // An existing plate is reused on its name alone. After a change to the picture or its size, old
  // plates stay in use until they are deleted or the file names change.
  if (fs::exists(file, ec)) return {};
  std::vector<std::uint8_t> rgba(std::size_t{plate_width} * plate_height * 4);
  for (std::uint32_t y = 0; y < plate_height; ++y) {
    for (std::uint32_t x = 0; x < plate_width; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * plate_width + x) * 4];
      // The outgoing plate shows a disc of radius 150 (150 squared is 22500) centred on (300,
      // 270), the incoming one a 340 by 300 rectangle with its corner at (520, 120). The different
      // shapes and places tell the two sides apart in a strip.
      const long dx = long(x) - 300, dy = long(y) - 270;
      const bool inside = outgoing ? dx * dx + dy * dy < 22500 : (x >= 520 && x < 860 && y >= 120 && y < 420);
      // The first index is the plate (1 is outgoing), the second is whether the pixel lies inside
      // the shape. Bytes are in R, G, B order.
      static constexpr std::uint8_t colours[2][2][3] = {{{196, 114, 72}, {28, 24, 32}}, {{26, 58, 66}, {232, 220, 196}}};
      std::memcpy(p, colours[outgoing ? 1 : 0][inside ? 1 : 0], 3);
      p[3] = 255;
    }
  }
  auto writer = encode::alpha::AlphaVideoWriter::open(file.string(), plate_width, plate_height, plate_fps, true);
  if (!writer) return std::unexpected(encode::to_text(writer.error()));
  // The same picture is written 2 * 9 = 18 times, which makes the 9 s of footage.
  for (std::uint32_t i = 0; i < plate_fps * plate_seconds; ++i)
    if (auto w = writer->write_rgba_frame(rgba); !w) return std::unexpected(encode::to_text(w.error()));
  if (auto done = std::move(*writer).finish(); !done) return std::unexpected(encode::to_text(done.error()));
  return {};
}

}  // namespace

// The effect's id keeps the names readable, and the hash of its full text lets strips of different
// versions and sizes lie side by side. The frame count is hashed as given, so 0 and 1 get separate
// files although both render one frame.
fs::path preview_cache_path(const TransitionEffect& effect, const fs::path& folder, std::uint32_t width,
                            std::uint32_t height, std::uint32_t frames) {
  qm_core::text::SipHash13 h;
  h.write(rec::to_text(effect));
  // Valid UTF-8 never holds this byte, so it marks where the text ends and the numbers begin.
  const unsigned char end = 0xff;
  h.write(&end, 1);
  put_u32(h, frames);
  put_u32(h, width);
  put_u32(h, height);
  return folder / fmt::format("{}-{:016x}.jpg", effect.id.to_string(), h.finish());
}

// Half of the time shown around the cut, in microseconds. Durations under 0.1 s, zero included,
// give 50,000; longer ones are capped at 3 s, or 6 s for clip effects, before halving. A 2 s
// transition gives 1,000,000, a 10 s one 1,500,000, and a 10 s clip effect 3,000,000.
std::int64_t half_span_us(const TransitionEffect& effect) {
  const std::int64_t duration = effect.duration.us;
  if (duration < 100'000) return 50'000;
  const std::int64_t cap = effect.kind == EffectKind::clip ? 6'000'000 : 3'000'000;
  return std::min(duration, cap) / 2;
}

MediaRef plate_media(const std::string& id, const fs::path& path) {
  const nlohmann::json j = {{"id", id},     {"path", path.string()}, {"kind", "video"},      {"duration", 9000000},
                            {"width", 960}, {"height", 540},         {"has_audio", false}};
  // A tree that the reader rejects becomes a default MediaRef, not an error.
  auto media = rec::from_tree<MediaRef>(j);
  return media ? std::move(*media) : MediaRef{};
}

// Fixed file names let later calls with the same folder share the plates, and fixed ids tie each
// clip in the project to its media entry.
std::expected<std::pair<MediaRef, MediaRef>, std::string> make_plates(const fs::path& plates) {
  std::error_code ec;
  fs::create_directories(plates, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path out = plates / "outgoing.webm", in = plates / "incoming.webm";
  if (auto w = write_plate(out, true); !w) return std::unexpected(w.error());
  if (auto w = write_plate(in, false); !w) return std::unexpected(w.error());
  return std::pair{plate_media(outgoing_id, out), plate_media(incoming_id, in)};
}

// Builds one of two timelines: a clip effect lies as a layer over the incoming plate alone, while
// a transition joins two plates that meet at the cut.
Project preview_project(const TransitionEffect& effect, const MediaRef& outgoing, const MediaRef& incoming) {
  Project p = qm_core::model::project::new_project("Effect preview");
  // Clips name the effect only by its id, so the project has to carry the effect itself.
  p.effects.emplace_back(effect);
  const Time cut = Time::from_us(sample_cut_us);
  if (effect.kind == EffectKind::clip) {
    // The same half span sets the sampled times in render_preview_strip, so the layer covers just
    // the range that is shown: with h at 1 s it starts 1 s before the cut and lasts 2 s.
    const std::int64_t h = half_span_us(effect);
    Clip subject = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time::from_us(0), Time::from_us(8'000'000));
    subject.media_id = incoming.id;
    subject.fit = qm_core::model::clip::ContentFit{qm_core::model::clip::ImageFit::cover, 0.0f, -0.45f};
    Clip layer = Clip::make(ClipKind::Effect, TrackKind::Effects, Time::from_us(sample_cut_us - h), Time::from_us(2 * h));
    qm_core::model::clip::LabEffectContent content;
    content.effect = effect.id;
    layer.content = qm_core::model::clip::ClipContent(std::move(content));
    p.timeline.clips = {std::move(subject), std::move(layer)};
    p.media = {incoming};
    return p;
  }
  Clip a = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time::from_us(0), cut);
  a.media_id = outgoing.id;
  // Start and duration are both the cut time, so the second clip is as long as the first.
  Clip b = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, cut, cut);
  b.media_id = incoming.id;
  b.source_in = Time::from_us(3'000'000);  // footage before its edge for the overlap
  qm_core::model::clip::ClipTransition in;
  in.effect = effect.id;
  in.kind = effect.fallback;
  // The transition keeps its full duration even where half_span_us caps the sampled range: one of
  // 10 s is shown only for the 3 s around the cut.
  in.duration = effect.duration;
  b.transition_in = std::move(in);
  p.timeline.clips = {std::move(a), std::move(b)};
  p.media = {outgoing, incoming};
  return p;
}

std::expected<std::vector<std::uint8_t>, std::string> render_preview_strip(const TransitionEffect& effect,
                                                                           const fs::path& plates, std::uint32_t width,
                                                                           std::uint32_t height, std::uint32_t frames) {
  auto media = make_plates(plates);
  if (!media) return std::unexpected(media.error());
  const Project project = preview_project(effect, media->first, media->second);
  auto renderer = export_::FrameRenderer::create(width, height);
  if (!renderer) return std::unexpected(export_::to_text(renderer.error()));
  // Keeps the strip from being empty and the division for the sample time from dividing by zero.
  frames = std::max<std::uint32_t>(frames, 1);
  const std::size_t strip_width = std::size_t{width} * frames;
  std::vector<std::uint8_t> strip(strip_width * height * 4, 0);
  const std::int64_t h = half_span_us(effect);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Takes the middle of each of the equal slices, so no sample falls on the very start or end of
    // the span. With 4 frames and h at 1,000,000 the times are 750,000 and 250,000 before the cut,
    // then 250,000 and 750,000 after it. Multiplying before dividing avoids rounding each slice.
    const std::int64_t t = (sample_cut_us - h) + 2 * h * (2 * std::int64_t{i} + 1) / (2 * std::int64_t{frames});
    auto rgba = renderer->render_rgba(project, t);
    if (!rgba) return std::unexpected(export_::to_text(rgba.error()));
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* from = &(*rgba)[(std::size_t{y} * width + x) * 4];
        // A strip row holds the rows of all frames, so frame i starts i * width pixels in: at
        // width 320, frame 2 starts at pixel 640.
        std::uint8_t* to = &strip[(std::size_t{y} * strip_width + std::size_t{i} * width + x) * 4];
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 255;
      }
    }
  }
  return preview::encode_jpeg(strip, static_cast<std::uint32_t>(strip_width), height, 82);
}

std::expected<std::vector<std::uint8_t>, std::string> effect_preview(const TransitionEffect& effect,
                                                                     const std::optional<fs::path>& package,
                                                                     const fs::path& folder, std::uint32_t width,
                                                                     std::uint32_t height, std::uint32_t frames) {
  (void)package;
  const fs::path file = preview_cache_path(effect, folder, width, height, frames);
  // Looking before taking the lock lets kept strips be served while another one renders.
  if (auto kept = read_bytes(file)) return std::move(*kept);
  const std::lock_guard hold(render_lock());
  // Looks again, since another thread may have made this very strip while this one waited for the
  // lock.
  if (auto kept = read_bytes(file)) return std::move(*kept);
  auto strip = render_preview_strip(effect, folder / "plates", width, height, frames);
  if (!strip) return strip;
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path part = file;
  // Readers don't take the lock, so the bytes go to a .part file first and get the final name only
  // when complete.
  part.replace_extension("part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(strip->data()), static_cast<std::streamsize>(strip->size()));
    // Closing before the test makes a failed flush show in the stream's state, and then the rename
    // is skipped.
    out.close();
    if (out) fs::rename(part, file, ec);
  }
  // Failing to keep the file isn't an error: the caller still gets the strip, and the next call
  // renders again.
  return strip;
}

}  // namespace qm_engine::effect_preview
