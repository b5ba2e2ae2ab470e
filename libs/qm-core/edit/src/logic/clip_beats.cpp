#include "qm/core/logic/clip_beats.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

namespace {

// A damaged grid (a huge tempo, a tiny looped file) would otherwise ask for billions of beats;
// a million is days of music at any real tempo.
constexpr std::size_t kMaxBeats = std::size_t{1} << 20;

}  // namespace

std::vector<Beat> beats_between(const model::media::BeatGrid& grid, Time from, Time to) {
  const double bpm = grid.bpm >= 1.0f ? static_cast<double>(grid.bpm) : 1.0;
  const double period = 60'000'000.0 / bpm;
  const auto first = static_cast<double>(grid.first.us);
  std::int64_t k =
      time::trunc_saturating(std::ceil((static_cast<double>(from.us) - first) / period));
  if (k < 0) k = 0;
  std::vector<Beat> out;
  while (out.size() < kMaxBeats) {
    const std::int64_t t = time::round_saturating(static_cast<double>(k) * period + first);
    if (t >= to.us) break;
    out.push_back(Beat{Time{t}, (k - grid.bar_offset) % 4 == 0});
    if (k == std::numeric_limits<std::int64_t>::max()) break;
    ++k;
  }
  return out;
}

std::vector<Beat> clip_beat_times(const model::project::Project& project,
                                  const model::clip::Clip& clip) {
  const model::media::MediaRef* media = media_of(project, clip);
  if (!media || !media->beats) return {};
  const model::media::BeatGrid& grid = *media->beats;

  const model::timing::TimeMap map = clip.time_map();
  const Time low = clip.source_in;
  const Time high =
      time::saturating_add(low, Time{time::trunc_saturating(model::timing::source_offset(
                                    map, static_cast<double>(clip.duration.us)))});

  std::vector<Beat> played;
  const Time length = media->duration.value_or(Time{});
  if (length.us > 0 && clip.looped) {
    const std::vector<Beat> once = beats_between(grid, Time{}, length);
    // Every repetition but the first and last keeps all of `once`, so the cap bounds the walk.
    for (std::int64_t u = low.us - low.us % length.us;
         u < high.us && !once.empty() && played.size() < kMaxBeats;
         u = time::saturating_add(u, length.us)) {
      for (const Beat& b : once) {
        const std::int64_t t = time::saturating_add(u, b.at.us);
        if (t >= low.us && t < high.us) played.push_back(Beat{Time{t}, b.bar});
      }
    }
    if (played.size() > kMaxBeats) played.resize(kMaxBeats);
  } else {
    played = beats_between(grid, low, high);
  }

  for (Beat& b : played) {
    const double offset = static_cast<double>(time::saturating_sub(b.at.us, low.us));
    b.at = time::saturating_add(
        clip.start, Time{time::trunc_saturating(model::timing::timeline_offset(map, offset))});
  }
  return played;
}

std::vector<Beat> bar_beats(const std::vector<Beat>& beats) {
  std::vector<Beat> out;
  for (const Beat& b : beats)
    if (b.bar) out.push_back(b);
  return out;
}

}  // namespace qm_core::logic
