#pragma once

// Sound levels for the sound-reactive generators: which recording is heard at a moment, a
// coarse level track of its media file (20 values a second, 0 silent to 255 loudest) kept in a
// small cache of the caches' owner drawing the frame (the process's own when none is bound),
// and the values a generator draws. Previews never wait: a track not yet computed is made on a
// background thread of that cache and the frame draws the generator's fallback.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/layers/frame_project.hpp"
#include "qm/core/time.hpp"

namespace qm_engine::audio_levels {

inline constexpr int kLevelsPerSecond = 20;
inline constexpr std::size_t kCachedPaths = 16;

using LevelTrack = std::shared_ptr<const std::vector<std::uint8_t>>;
struct Pending {};
struct Failed {};
using Entry = std::variant<Pending, Failed, LevelTrack>;

// One byte per bucket of 1/20 s: the loudest sample in it, zero-padded to n; none when the file
// has no decodable sound.
std::optional<std::vector<std::uint8_t>> media_level_bytes(const std::string& path, std::size_t n,
                                                           const std::stop_token& stop = {});

struct VoiceSource {
  const qm_core::model::clip::Clip* clip = nullptr;
  std::string path;
  double duration = 0;  // seconds; 0 when the media has none
};
std::optional<VoiceSource> voice_source_at(const layers::FrameProject&, qm_core::Time t);

// The level heard at offset `local` (microseconds) into the clip: its source time through the
// time map, read from the track's 1/20 s buckets (0 past the track's end; a time before the
// source's start reads the first bucket).
float level_at(const qm_core::model::clip::Clip& clip, double local,
               const std::vector<std::uint8_t>& track);
// 24 levels at `local` and every 50 ms before it, newest first (the meter and the ring).
std::vector<float> recent_levels(const qm_core::model::clip::Clip& clip, std::int64_t local,
                                 const std::vector<std::uint8_t>& track);
// 240 levels over a span of `length` microseconds starting `from` into the clip, at offsets
// from + k x length / 240 (the wave). The clip's own span is from 0 over its duration.
std::vector<float> span_levels(const qm_core::model::clip::Clip& clip,
                               const std::vector<std::uint8_t>& track, std::int64_t from,
                               std::int64_t length);
std::vector<float> span_levels(const qm_core::model::clip::Clip& clip,
                               const std::vector<std::uint8_t>& track);

// Ready, or failed when the file gave no level track (or the stop came first).
Entry levels_for(const std::string& path, double duration, const std::stop_token& stop = {});

// The cache of the owner bound to this thread: at most 16 paths, the oldest inserted forgotten
// first.
void cache_insert(const std::string& path, Entry entry);
std::optional<Entry> cache_lookup(const std::string& path);
void cache_clear();

// Fills the cache, on the calling thread, for every sound-reactive generator clip.
void prewarm(const qm_core::model::project::Project&);

// 240 values over the whole clip for the wave, 24 at the time (newest first, 50 ms apart) for
// the meter and ring; empty while the voice is not analysed or when there is none.
std::vector<float> generator_values(const layers::FrameProject&,
                                    const qm_core::model::clip::Clip& clip, qm_core::Time local,
                                    std::uint8_t kind);

// Waits for the background level threads this thread's cache started so far (tests and
// shutdown).
void wait_for_background();

}  // namespace qm_engine::audio_levels
