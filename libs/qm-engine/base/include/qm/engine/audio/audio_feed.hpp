#pragma once

// A source's sound decoded ahead of the mix on a thread of its own ("qm-audio-feed"): the feed
// fills a shared queue from the file, and a reader in shared-feed mode takes from its front.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "qm/core/time.hpp"

namespace qm_engine::audio {

// Shared by the feed thread and the reader; every field is guarded by `lock`.
struct AudioFeed {
  // The feed waits while the queue holds this many floats (two seconds of stereo).
  static constexpr std::size_t kFull = 192000;
  // One chunk: a tenth of a second.
  static constexpr std::size_t kChunkFrames = 4800;

  std::mutex lock;
  std::condition_variable signal;
  std::deque<float> samples;
  // Frames the reader replaced with silence; the feed drops as many from what it decodes next.
  std::uint64_t underruns = 0;
  bool ended = false;
  bool stop = false;
  // Times the feed found the queue full and waited, told on `signal`.
  std::uint64_t full_waits = 0;
};

// Decodes `path` (else `fallback`) from `position` into the feed until the file ends or the
// reader sets `stop`.
void audio_feed_loop(const std::shared_ptr<AudioFeed>& feed, const std::filesystem::path& path,
                     const std::optional<std::filesystem::path>& fallback, qm_core::Time position);

// Starts a detached "qm-audio-feed" thread running `audio_feed_loop`; when it can't start, the
// feed is marked ended so reads are silence at once.
void start_audio_feed(const std::shared_ptr<AudioFeed>& feed, std::filesystem::path path,
                      std::optional<std::filesystem::path> fallback, qm_core::Time position);

}  // namespace qm_engine::audio
