#include "audio/room_tone.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "qm/engine/audio/reader.hpp"

namespace qm_engine::audio {

namespace {

constexpr std::size_t kAnalysisFrames = 384000;  // 8 s
constexpr std::size_t kWindowFrames = 26400;     // 0.55 s
constexpr std::size_t kStepFrames = 2400;        // 50 ms
constexpr std::size_t kLoopFrames = 24000;       // 0.5 s
constexpr std::size_t kSeamFrames = 2400;
constexpr double kSilence = 0.00001;
constexpr double kLevel = 0.02;
constexpr std::int64_t kShortestGapUs = 30001;
constexpr std::int64_t kLongestGapUs = 5000000;

struct Cache {
  std::mutex lock;
  std::map<std::string, std::optional<DecodedAudio>> loops;
};
Cache& cache() {
  static Cache c;
  return c;
}

std::optional<DecodedAudio> analyse(const std::string& path) {
  auto reader = AudioReader::open(path, Time{0});
  if (!reader) return std::nullopt;
  // Only what the file holds: the zeros a read gives past its end would always be quietest.
  std::size_t frames = kAnalysisFrames;
  if (const auto d = reader->duration())
    frames = std::min<std::size_t>(frames, static_cast<std::size_t>(std::max<std::int64_t>(d->us, 0) * 48 / 1000));
  const std::vector<float> s = reader->read(frames);
  if (frames < kWindowFrames) return std::nullopt;
  // Running sums of squares find each window's energy at once.
  std::vector<double> sum(frames + 1, 0.0);
  for (std::size_t f = 0; f < frames; ++f)
    sum[f + 1] = sum[f] + double(s[2 * f]) * s[2 * f] + double(s[2 * f + 1]) * s[2 * f + 1];
  std::size_t best = 0;
  double lowest = std::numeric_limits<double>::infinity();
  for (std::size_t p = 0; p + kWindowFrames <= frames; p += kStepFrames) {
    const double energy = (sum[p + kWindowFrames] - sum[p]) / double(2 * kWindowFrames);
    if (energy < lowest) {
      lowest = energy;
      best = p;
    }
  }
  const double rms = std::sqrt(lowest);
  if (rms < kSilence) return std::nullopt;
  const float gain = static_cast<float>(rms > kLevel ? kLevel / rms : 1.0);
  std::vector<float> loop(s.begin() + long(2 * best), s.begin() + long(2 * (best + kLoopFrames)));
  for (float& v : loop) v *= gain;
  // The loop starts with the sound that followed its own end, so its wrap is continuous.
  const std::size_t tail = best + kLoopFrames;
  for (std::size_t i = 0; i < kSeamFrames; ++i) {
    const double theta = double(i) / kSeamFrames * std::numbers::pi / 2;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      float& v = loop[2 * i + ch];
      v = static_cast<float>(v * std::sin(theta) + s[2 * (tail + i) + ch] * gain * std::cos(theta));
    }
  }
  return std::make_shared<const std::vector<float>>(std::move(loop));
}

}  // namespace

std::optional<DecodedAudio> room_tone_loop(const std::string& path) {
  Cache& c = cache();
  {
    std::lock_guard guard(c.lock);
    if (auto it = c.loops.find(path); it != c.loops.end()) return it->second;
  }
  // Decoding happens without the lock; two builds may analyse one file, the later store wins.
  auto made = analyse(path);
  std::lock_guard guard(c.lock);
  c.loops.insert_or_assign(path, made);
  return made;
}

std::vector<RoomToneBed> room_tone_beds(std::span<const MixSource> sources,
                                        std::span<const qm_core::model::timeline::LaneState> lanes) {
  std::vector<RoomToneBed> beds;
  for (const auto& lane : lanes) {
    if (!lane.room_tone) continue;
    std::vector<const MixSource*> on_lane;
    for (const auto& s : sources)
      if (s.track == lane.key.track && s.lane_index == static_cast<std::int16_t>(lane.key.lane_index))
        on_lane.push_back(&s);
    std::ranges::stable_sort(on_lane, {}, [](const MixSource* s) { return s->start; });
    for (std::size_t i = 0; i + 1 < on_lane.size(); ++i) {
      const MixSource& a = *on_lane[i];
      const MixSource& b = *on_lane[i + 1];
      const std::int64_t gap = b.start.us - a.end.us;
      if (gap < kShortestGapUs || gap > kLongestGapUs || a.preloaded) continue;
      if (auto loop = room_tone_loop(a.path)) beds.push_back({*loop, a.end, b.start, a.volume * a.lane_level});
    }
  }
  return beds;
}

}  // namespace qm_engine::audio
