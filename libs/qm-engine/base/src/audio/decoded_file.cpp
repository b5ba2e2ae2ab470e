#include "qm/engine/audio/decoded_file.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_engine::audio {

std::optional<std::vector<float>> decode_audio_file(const std::filesystem::path& path) {
  auto reader = AudioReader::open(path, Time{});
  if (!reader) return std::nullopt;
  while (!reader->ended()) reader->decode_step();
  auto samples = reader->take_buffered();
  if (samples.empty()) return std::nullopt;
  return samples;
}

namespace {

std::optional<DecodedAudio> share(std::optional<std::vector<float>> samples) {
  if (!samples) return std::nullopt;
  return std::make_shared<const std::vector<float>>(std::move(*samples));
}

// Kept by the caches' owner bound to the calling thread (an export's sound, a renderer), else by
// the process.
struct WholeFiles {
  std::mutex lock;
  std::map<std::string, std::optional<DecodedAudio>> cache;
};
struct RecentFiles {
  std::mutex lock;
  std::deque<std::pair<std::string, std::optional<DecodedAudio>>> recent;  // newest first
};

}  // namespace

std::optional<DecodedAudio> decoded_file(const std::filesystem::path& path) {
  auto& [lock, cache] = caches::current().get<WholeFiles>();
  const std::string key = path.string();
  {
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // Decoded outside the lock; two threads may decode one file at once and the later store wins.
  auto result = share(decode_audio_file(path));
  std::lock_guard guard(lock);
  cache[key] = result;
  return result;
}

std::optional<DecodedAudio> decoded_file_recent(const std::filesystem::path& path) {
  auto& [lock, recent] = caches::current().get<RecentFiles>();
  const std::string key = path.string();
  {
    std::lock_guard guard(lock);
    for (const auto& [p, value] : recent)
      if (p == key) return value;
  }
  auto result = share(decode_audio_file(path));
  std::lock_guard guard(lock);
  recent.emplace_front(key, result);
  while (recent.size() > 4) recent.pop_back();
  return result;
}

FilePeak file_peak(std::span<const float> samples, int channels) {
  const std::size_t frames = samples.size() / 2;
  const auto level = [&](std::size_t i) {
    const float l = std::fabs(samples[2 * i]), r = std::fabs(samples[2 * i + 1]);
    return std::isnan(l) ? (std::isnan(r) ? 0.0f : r) : std::isnan(r) ? l : std::max(l, r);
  };
  float peak = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) peak = std::max(peak, level(i));
  FilePeak out;
  if (!(peak > 0.0f)) return out;
  // One channel is heard on both sides at 1/√2 each; the file itself holds √2 times that.
  const float own = channels == 1 ? peak * std::numbers::sqrt2_v<float> : peak;
  out.peak_db = own > 0.000001f ? 20.0f * std::log10(own) : -120.0f;
  // Stretches of three frames or more held at the peak; the ripple a conversion of the rate
  // leaves on a cut-off top (dips of a few frames) doesn't split one.
  const float near = peak * 0.99f;
  constexpr std::size_t kGap = 4;
  std::size_t run = 0, last_near = 0;
  bool counted = false, any = false;
  for (std::size_t i = 0; i < frames; ++i) {
    if (level(i) < near) continue;
    if (!any || i - last_near > kGap) {
      run = 0;
      counted = false;
    }
    ++run;
    any = true;
    last_near = i;
    if (run >= 3 && !counted) {
      counted = true;
      if (out.flat_tops++ == 0)
        out.first_flat_us = static_cast<std::int64_t>(static_cast<double>(i + 1 - run) / 0.048);
    }
  }
  return out;
}

std::optional<FilePeak> file_peak(const std::filesystem::path& path) {
  const auto samples = decoded_file_recent(path);
  if (!samples) return std::nullopt;
  const auto streams = probe::probe_media_streams(path.string());
  return file_peak(**samples, streams ? streams->audio_channels : 2);
}

}  // namespace qm_engine::audio
