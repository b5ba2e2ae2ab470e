/*
 * Finds how loud the voice under a sound-reactive generator is. generator_values picks the voice
 * clip with voice_source_at, looks up its media path in the cache and samples the level track
 * found there through level_at. On a miss it marks the path Pending, starts a thread that runs
 * levels_for and returns no values, so later frames pick up the result; prewarm does the same work
 * on the calling thread. Entries, their order and the thread list share one mutex, which must not
 * be held while joining a thread that still has to store its result.
 */
#include "generators/audio_levels.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "generators/generators.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/audio/reader.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::audio_levels {

namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using qm_core::Time;

namespace {

constexpr std::size_t kBucketFrames = audio::kEngineRate / kLevelsPerSecond;

// Kept by the caches' owner bound to the drawing thread (a renderer or an export), else by the
// process. The level threads write to the cache that started them.
struct Cache {
  std::mutex mutex;
  std::map<std::string, Entry> entries;
  std::deque<std::string> order;
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Worker> workers;  // declared last: stopped and joined first when the owner ends
};
Cache& cache() {
  if (auto* owner = caches::bound_owner()) return owner->get<Cache>();
  static Cache c;  // joined when the process ends
  return c;
}

// Replacing an entry keeps its place in the order, so a result that follows its Pending mark does
// not make the path younger. Only a new path can push others out: the 17th drops the first.
void insert_into(Cache& c, const std::string& path, Entry entry) {
  std::scoped_lock lock(c.mutex);
  if (!c.entries.contains(path)) {
    c.order.push_back(path);
    while (c.order.size() > kCachedPaths) {
      c.entries.erase(c.order.front());
      c.order.pop_front();
    }
  }
  c.entries.insert_or_assign(path, std::move(entry));
}

std::optional<int> voice_priority(clip::TrackKind track) {
  switch (track) {
    case clip::TrackKind::Microphone:
      return 0;
    case clip::TrackKind::Camera:
      return 1;
    case clip::TrackKind::Screen:
      return 2;
    case clip::TrackKind::Broll:
      return 3;
    case clip::TrackKind::SystemAudio:
      return 4;
    case clip::TrackKind::Music:
      return 5;
    default:
      return std::nullopt;
  }
}

bool sound_reactive(std::uint8_t kind) {
  return kind == generators::kAudioWave || kind == generators::kAudioMeter ||
         kind == generators::kAudioRing;
}

const clip::GeneratorContent* generator_of(const clip::Clip& c) {
  return c.content ? std::get_if<clip::GeneratorContent>(&*c.content) : nullptr;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> media_level_bytes(const std::string& path, std::size_t n,
                                                           const std::stop_token& stop) {
  auto reader = audio::AudioReader::open(path, Time{});
  if (!reader) return std::nullopt;
  std::vector<std::uint8_t> out(n, 0);
  for (std::size_t i = 0; i < n && !reader->ended(); ++i) {
    if (stop.stop_requested()) return std::nullopt;
    const auto block = reader->read(kBucketFrames);
    float peak = 0;
    for (const float s : block)
      if (std::isfinite(s)) peak = std::max(peak, std::abs(s));
    // A peak of 0.5 is stored as 128 (127.5 rounded); samples beyond full scale are held at 255.
    out[i] = std::uint8_t(std::lround(std::min(peak, 1.0f) * 255.0f));
  }
  // A failure partway drops the buckets read so far, so a cut-off track is not kept as complete.
  if (reader->failed()) return std::nullopt;
  return out;
}

float level_at(const clip::Clip& v, double local, const std::vector<std::uint8_t>& track) {
  const double seconds = double(v.source_in.us) / 1e6 +
                         qm_core::model::timing::source_offset(v.time_map(), local) / 1e6;
  // A source time of 1.27 s gives 25.4, so bucket 25.
  const float index = std::floor(std::max(0.0f, float(seconds) * float(kLevelsPerSecond)));
  if (!(index < float(track.size()))) return 0;
  return float(track[std::size_t(index)]) / 255.0f;
}

std::vector<float> recent_levels(const clip::Clip& v, std::int64_t local,
                                 const std::vector<std::uint8_t>& track) {
  std::vector<float> out;
  out.reserve(24);
  for (std::int64_t k = 0; k < 24; ++k)
    out.push_back(level_at(v, double(local - k * 50000), track));
  return out;
}

std::vector<float> span_levels(const clip::Clip& v, const std::vector<std::uint8_t>& track,
                               std::int64_t from, std::int64_t length) {
  std::vector<float> out;
  out.reserve(240);
  // Multiplying before dividing keeps the integer offsets spread over the whole length: 6 s gives
  // steps of 25000 us, the last at 5.975 s.
  for (std::int64_t k = 0; k < 240; ++k)
    out.push_back(level_at(v, double(from + k * length / 240), track));
  return out;
}

std::vector<float> span_levels(const clip::Clip& v, const std::vector<std::uint8_t>& track) {
  return span_levels(v, track, 0, v.duration.us);
}

// The returned clip pointer refers to a clip listed in p, so the result must not outlive that
// clip. Among clips of equal priority the first in the list wins, as a later one must be strictly
// lower.
std::optional<VoiceSource> voice_source_at(const layers::FrameProject& p, Time t) {
  const clip::Clip* best = nullptr;
  const qm_core::model::media::MediaRef* best_media = nullptr;
  int best_priority = 99;
  for (const clip::Clip* each : p.clips) {
    const clip::Clip& c = *each;
    const auto priority = voice_priority(c.track);
    if (!priority || *priority >= best_priority || !c.media_id) continue;
    if (!(c.start <= t && t.us < c.start.us + c.duration.us)) continue;
    const auto* media = p.find_media(*c.media_id);
    if (!media || !media->has_audio) continue;
    best = &c;
    best_media = media;
    best_priority = *priority;
  }
  if (!best) return std::nullopt;
  return VoiceSource{best, best_media->path,
                     best_media->duration ? best_media->duration->secs() : 0.0};
}

Entry levels_for(const std::string& path, double duration, const std::stop_token& stop) {
  // A duration of 2.51 s gives 50.2, so 51 buckets. A zero, negative or non-finite duration gives
  // one bucket, and the cap keeps the buffer at 100 million bytes at most.
  const float buckets = std::ceil(float(duration) * float(kLevelsPerSecond));
  const std::size_t n =
      buckets >= 1 && std::isfinite(buckets) ? std::size_t(std::min(buckets, 1.0e8f)) : 1;
  auto bytes = media_level_bytes(path, n, stop);
  if (!bytes) return Failed{};
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

void cache_insert(const std::string& path, Entry entry) {
  insert_into(cache(), path, std::move(entry));
}

// The copy handed out shares ownership of the track, so a caller can go on reading it after the
// path is dropped from the cache.
std::optional<Entry> cache_lookup(const std::string& path) {
  Cache& c = cache();
  std::scoped_lock lock(c.mutex);
  const auto it = c.entries.find(path);
  if (it == c.entries.end()) return std::nullopt;
  return it->second;
}

void cache_clear() {
  // Must come before the lock: the threads need the mutex to store their results, and one still
  // running would refill the cache after the clear.
  wait_for_background();
  Cache& c = cache();
  std::scoped_lock lock(c.mutex);
  c.entries.clear();
  c.order.clear();
}

void wait_for_background() {
  std::vector<Cache::Worker> workers;
  {
    Cache& c = cache();
    std::scoped_lock lock(c.mutex);
    // Taken out under the lock but joined outside it, since a thread may still have to lock the
    // mutex in insert_into before it can end.
    workers.swap(c.workers);
  }
  // Joined as they run: a worker's own end (its destructor) would stop it first.
  for (auto& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

void prewarm(const project::Project& p) {
  const layers::FrameProject whole(p);
  for (const clip::Clip& c : p.timeline.clips) {
    const auto* g = generator_of(c);
    if (!g || !sound_reactive(std::uint8_t(g->generator))) continue;
    const auto voice = voice_source_at(whole, c.start);
    if (!voice || cache_lookup(voice->path)) continue;
    cache_insert(voice->path, levels_for(voice->path, voice->duration));
  }
}

std::vector<float> generator_values(const layers::FrameProject& p, const clip::Clip& c, Time local,
                                    std::uint8_t kind) {
  const Time now{c.start.us + local.us};
  const auto voice = voice_source_at(p, now);
  if (!voice) return {};
  const auto entry = cache_lookup(voice->path);
  if (!entry) {
    // Marked before the thread starts, so frames drawn meanwhile find an entry and don't start a
    // second thread for the same file.
    cache_insert(voice->path, Pending{});
    Cache& k = cache();
    std::scoped_lock lock(k.mutex);
    // Erasing joins the thread while the mutex is held. That can't deadlock, because done is set
    // only after the thread's last use of the mutex.
    std::erase_if(k.workers, [](const Cache::Worker& w) { return w.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // k is captured because cache() called on the new thread would go by that thread's own
    // binding.
    k.workers.push_back({done, std::jthread([done, &k, path = voice->path,
                                             duration = voice->duration](std::stop_token stop) {
                           qm_engine::name_this_thread("qm-audio-levels");
                           auto entry = levels_for(path, duration, stop);
                           // A cache at its end takes nothing more.
                           if (!stop.stop_requested()) insert_into(k, path, std::move(entry));
                           done->store(true);
                         })});
    return {};
  }
  const auto* track = std::get_if<LevelTrack>(&*entry);
  // Pending and Failed both end here with no values; a Failed path is not tried again by this
  // function until it leaves the cache.
  if (!track || !*track) return {};
  // The wave spans the generator's own clip, read where that span falls in the voice's clip.
  const clip::Clip& v = *voice->clip;
  if (kind == generators::kAudioWave)
    return span_levels(v, **track, c.start.us - v.start.us, c.duration.us);
  return recent_levels(v, now.us - v.start.us, **track);
}

}  // namespace qm_engine::audio_levels
