/*
 * Opens the decoder of a source and maps its clip-local 48 kHz frames to source frames. Where the
 * speed varies, the timing model is asked at every 64th clip frame and the frames between are
 * interpolated linearly, so a frame maps to the same place whichever block asks for it.
 */
#include "qm/engine/audio/source_reader.hpp"

#include "audio/frame_math.hpp"
#include "qm/engine/audio/audio_feed.hpp"
#include "qm/core/model/clip/timing.hpp"

namespace qm_engine::audio {

std::optional<AudioReader> open_source_reader(const MixSource& source, Time start,
                                              bool background_feed) {
  std::optional<AudioReader> reader;
  if (background_feed) {
    auto feed = std::make_shared<AudioFeed>();
    start_audio_feed(feed, source.path,
                     source.fallback_path
                         ? std::optional<std::filesystem::path>(*source.fallback_path)
                         : std::nullopt,
                     start);
    reader = AudioReader::shared(std::move(feed));
  } else {
    reader = AudioReader::open(source.path, start);
    // The fallback is opened here when the first path fails; the background feed gets both paths
    // and the start at once instead.
    if (!reader && source.fallback_path) reader = AudioReader::open(*source.fallback_path, start);
  }
  if (reader && source.denoise > 0) reader->attach_denoiser(source.denoise);
  return reader;
}

namespace {

constexpr std::int64_t kGrid = 64;

double source_frames_on_grid(const MixSource& source, std::int64_t clip_frame) {
  // A frame at 48 kHz lasts 1e6 / 48000 = 125/6 µs, so clip frame 48 is at 1000 µs.
  const double offset_us = static_cast<double>(clip_frame) * 125.0 / 6.0;
  return qm_core::model::timing::source_offset(source.timing, offset_us) / 1e6 * 48000.0;
}

}  // namespace

double source_frame_at(const MixSource& source, std::int64_t clip_frame) {
  if (!qm_core::model::timing::varies(source.timing))
    return static_cast<double>(clip_frame) * source.speed;
  // Rounds down for negative frames too, where plain division would round toward zero: −1 gives
  // −((1 + 63) / 64) · 64 = −64.
  const std::int64_t g =
      clip_frame >= 0 ? clip_frame / kGrid * kGrid : -((-clip_frame + kGrid - 1) / kGrid) * kGrid;
  const double h = source_frames_on_grid(source, g);
  if (g == clip_frame) return h;
  const double l = source_frames_on_grid(source, g + kGrid);
  return h + static_cast<double>(clip_frame - g) * (l - h) / static_cast<double>(kGrid);
}

std::vector<double> speed_ramp_sample_map(const MixSource& source, Time t, std::uint64_t n) {
  // The subtraction is ordered to stay non-negative and the sign is put back after rounding, so
  // times before the clip give negative frames.
  const std::int64_t first =
      t >= source.start ? static_cast<std::int64_t>(frames::rounded(t.us - source.start.us))
                        : -static_cast<std::int64_t>(frames::rounded(source.start.us - t.us));
  // One entry more than the block has frames: the last is how far the source moves over the block.
  // Entry 0 is 0.
  std::vector<double> out(n + 1);
  const double base = source_frame_at(source, first);
  for (std::uint64_t i = 0; i <= n; ++i)
    out[i] = source_frame_at(source, first + static_cast<std::int64_t>(i)) - base;
  return out;
}

}  // namespace qm_engine::audio
