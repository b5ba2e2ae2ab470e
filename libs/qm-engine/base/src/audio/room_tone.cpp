/*
 * Fills the short gaps between a lane's sources with a loop cut from the recording before the gap.
 * room_tone_beds walks the lanes and their gaps and asks room_tone_loop for the loop of the
 * earlier source's file. That answers from a cache shared under a lock, or has analyse decode the
 * start of the file, find its quietest window, turn it down and blend its ends. Failures are
 * stored like results, so a path that gave no loop is not decoded again while its cache lives.
 */
#include "audio/room_tone.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <mutex>
#include <numbers>

#include "audio/sample_steps.hpp"
#include "qm/engine/audio/reader.hpp"
#include "qm/engine/caches/caches.hpp"

namespace qm_engine::audio {

namespace {

constexpr std::size_t kAnalysisFrames = 384000;  // 8 s
// Must stay kLoopFrames + kSeamFrames (24000 + 2400), as the seam reads the frames just after the
// loop and they have to lie inside the measured window.
constexpr std::size_t kWindowFrames = 26400;     // 0.55 s
constexpr std::size_t kStepFrames = 2400;        // 50 ms
constexpr std::size_t kLoopFrames = 24000;       // 0.5 s
constexpr std::size_t kSeamFrames = 2400;
constexpr double kSilence = 0.00001;
constexpr double kLevel = 0.02;
// Both limits are inclusive: a gap of 30000 µs is left alone, one of 30001 µs is filled.
constexpr std::int64_t kShortestGapUs = 30001;
constexpr std::int64_t kLongestGapUs = 5000000;

struct Cache {
  std::mutex lock;
  std::map<std::string, std::optional<DecodedAudio>> loops;
};
// Kept by the caches' owner bound to the calling thread (an export's sound), else by the process.
Cache& cache() { return caches::current().get<Cache>(); }

std::optional<DecodedAudio> analyse(const std::string& path) {
  auto reader = AudioReader::open(path, Time{0});
  if (!reader) return std::nullopt;
  // Only what the file holds: the zeros a read gives past its end would always be quietest.
  std::size_t frames = kAnalysisFrames;
  // 48 frames per millisecond, rounded down, so 1000000 µs gives 48000 frames; a negative duration
  // counts as 0.
  if (const auto d = reader->duration())
    frames = std::min<std::size_t>(
        frames, static_cast<std::size_t>(std::max<std::int64_t>(d->us, 0) * 48 / 1000));
  const std::vector<float> s = reader->read(frames);
  // Also keeps the unsigned frames - kWindowFrames below from wrapping round.
  if (frames < kWindowFrames) return std::nullopt;
  const std::span<const float> heard(s.data(), 2 * frames);
  // With the full 8 s the last start is 357600, which makes 150 overlapping windows.
  const auto [best, lowest] =
      quietest_window(0, window_mean_square(heard, 0, kWindowFrames), kStepFrames,
                      frames - kWindowFrames, heard, kWindowFrames);
  const double rms = std::sqrt(lowest);
  if (rms < kSilence) return std::nullopt;
  // Only ever turns down: an rms of 0.04 gets gain 0.5, one of 0.01 keeps gain 1.
  const float gain = static_cast<float>(rms > kLevel ? kLevel / rms : 1.0);
  std::vector<float> loop =
      scale_samples(std::span<const float>(s).subspan(2 * best, 2 * kLoopFrames), gain);
  // The loop starts with the sound that followed its own end, so its wrap is continuous.
  const std::size_t tail = best + kLoopFrames;
  // Frame 0 is purely s[tail], the frame after the loop's last one. Sine and cosine squared add up
  // to 1, so the power of unrelated noise stays even through the blend; halfway both weigh about
  // 0.71.
  for (std::size_t i = 0; i < kSeamFrames; ++i) {
    const double theta = double(i) / kSeamFrames * std::numbers::pi / 2;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      float& v = loop[2 * i + ch];
      // v already carries the gain from scale_samples, while s is still raw and needs it here.
      v = static_cast<float>(v * std::sin(theta) + s[2 * (tail + i) + ch] * gain * std::cos(theta));
    }
  }
  return std::make_shared<const std::vector<float>>(std::move(loop));
}

}  // namespace

double window_mean_square(std::span<const float> buffer, std::size_t start, std::size_t window) {
  // Testing start first keeps the subtraction from wrapping, and no sum is formed that could
  // overflow.
  if (window == 0 || start > buffer.size() / 2 || window > buffer.size() / 2 - start) return 0;
  double sum = 0;
  for (const float v : buffer.subspan(2 * start, 2 * window)) sum += double(v) * double(v);
  return sum / double(2 * window);
}

std::pair<std::size_t, double> quietest_window(std::size_t first_start, double first_value,
                                               std::size_t step, std::size_t last_start,
                                               std::span<const float> buffer, std::size_t window) {
  std::pair<std::size_t, double> best{first_start, first_value};
  // A zero step would never leave the first start.
  if (step == 0) return best;
  const std::size_t frames = buffer.size() / 2;
  // The test against first_start ends the loop should s wrap past the largest size.
  for (std::size_t s = first_start + step; s >= first_start && s <= last_start; s += step) {
    if (window > frames || s > frames - window) break;
    const double value = window_mean_square(buffer, s, window);
    // Compared in the total order of floats, so a NaN window has a fixed place too.
    if (std::strong_order(value, best.second) < 0) best = {s, value};
  }
  return best;
}

std::optional<DecodedAudio> room_tone_loop(const std::string& path) {
  Cache& c = cache();
  {
    std::lock_guard guard(c.lock);
    // A hit may hold an empty optional, which means analysed without a result.
    if (auto it = c.loops.find(path); it != c.loops.end()) return it->second;
  }
  // Decoding happens without the lock; two builds may analyse one file, the later store wins.
  auto made = analyse(path);
  std::lock_guard guard(c.lock);
  c.loops.insert_or_assign(path, made);
  return made;
}

std::vector<RoomToneBed> room_tone_beds(
    std::span<const MixSource> sources,
    std::span<const qm_core::model::timeline::LaneState> lanes) {
  std::vector<RoomToneBed> beds;
  for (const auto& lane : lanes) {
    if (!lane.room_tone) continue;
    std::vector<const MixSource*> on_lane;
    for (const auto& s : sources)
      if (s.track == lane.key.track &&
          s.lane_index == static_cast<std::int16_t>(lane.key.lane_index))
        on_lane.push_back(&s);
    // Gaps are taken between neighbours, so start order is needed; equal starts keep the order of
    // the sources.
    std::ranges::stable_sort(on_lane, {}, [](const MixSource* s) { return s->start; });
    for (std::size_t i = 0; i + 1 < on_lane.size(); ++i) {
      const MixSource& a = *on_lane[i];
      const MixSource& b = *on_lane[i + 1];
      // Negative when the two overlap, which the lower limit also rejects.
      const std::int64_t gap = b.start.us - a.end.us;
      if (gap < kShortestGapUs || gap > kLongestGapUs || a.preloaded) continue;
      if (auto loop = room_tone_loop(a.path))
        beds.push_back({*loop, a.end, b.start, a.volume * a.lane_level});
    }
  }
  return beds;
}

}  // namespace qm_engine::audio
