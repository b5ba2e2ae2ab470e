/*
 * Fills a shared sample queue from an audio file on a detached thread. The loop waits for room,
 * reads a chunk, appends it and signals, until the source ends or stop is set. The feed's lock
 * guards the shared fields. A source that cannot be opened, or a thread that cannot start, marks
 * the feed as ended so waiters are not left hanging.
 */
#include "qm/engine/audio/audio_feed.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::audio {

void audio_feed_loop(const std::shared_ptr<AudioFeed>& feed, const std::filesystem::path& path,
                     const std::optional<std::filesystem::path>& fallback, qm_core::Time position) {
  auto reader = AudioReader::open(path, position);
  if (!reader && fallback) reader = AudioReader::open(*fallback, position);
  if (!reader) {
    {
      const std::scoped_lock hold(feed->lock);
      feed->ended = true;
    }
    feed->signal.notify_all();
    return;
  }
  std::unique_lock hold(feed->lock);
  for (;;) {
    if (!feed->stop && feed->samples.size() >= AudioFeed::kFull) {
      ++feed->full_waits;
      feed->signal.notify_all();
    }
    feed->signal.wait(hold, [&] { return feed->stop || feed->samples.size() < AudioFeed::kFull; });
    if (feed->stop) return;
    // Reading happens without the lock so the queue stays usable meanwhile; stop is therefore
    // tested again afterwards.
    hold.unlock();
    std::vector<float> chunk = reader->read(AudioFeed::kChunkFrames);
    const bool last = reader->ended() && reader->buffered() == 0;
    hold.lock();
    if (feed->stop) return;
    const std::uint64_t frames = chunk.size() / 2;
    // Samples are stereo pairs. With 300 underruns and a 1024-frame chunk, the first 600 floats
    // are dropped and the count returns to 0; a larger count carries over.
    const std::uint64_t k = std::min(feed->underruns, frames);
    feed->underruns -= k;
    feed->samples.insert(feed->samples.end(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * k),
                         chunk.end());
    feed->ended = last;
    hold.unlock();
    feed->signal.notify_all();
    if (last) return;
    hold.lock();
  }
}

void start_audio_feed(const std::shared_ptr<AudioFeed>& feed, std::filesystem::path path,
                      std::optional<std::filesystem::path> fallback, qm_core::Time position) {
  try {
    // The thread holds its own shared_ptr, which keeps the feed alive after the caller lets go.
    std::thread([feed, path = std::move(path), fallback = std::move(fallback), position] {
      qm_engine::name_this_thread("qm-audio-feed");
      audio_feed_loop(feed, path, fallback, position);
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "sound: a source's feed could not start (%s); it plays as silence\n",
                 e.what());
    {
      const std::scoped_lock hold(feed->lock);
      feed->ended = true;
    }
    feed->signal.notify_all();
  }
}

}  // namespace qm_engine::audio
