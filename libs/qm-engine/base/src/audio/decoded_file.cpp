#include "qm/engine/audio/decoded_file.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/caches/caches.hpp"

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

}  // namespace qm_engine::audio
