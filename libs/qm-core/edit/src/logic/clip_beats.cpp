/*
 * Works out where the beats of a clip's media fall on the timeline. Beats are first gathered in
 * source time, from the clip's source start to the source time its duration covers, and only then
 * mapped through the clip's time map. A looped clip repeats either a stretch of whole bars or the
 * whole file, depending on whether a loop turn can be found. Ranges are half-open, and the beat
 * cap bounds both generation and repetition.
 */
#include "qm/core/logic/clip_beats.hpp"

#include <cmath>
#include <cstddef>
#include <algorithm>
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

// Lists the grid's beats in [from, to). A tempo below 1, or one that is not a number, counts as 1,
// which keeps the period finite.
std::vector<Beat> beats_between(const model::media::BeatGrid& grid, Time from, Time to) {
  const double bpm = grid.bpm >= 1.0f ? static_cast<double>(grid.bpm) : 1.0;
  const double period = 60'000'000.0 / bpm;
  const auto first = static_cast<double>(grid.first.us);
  // Index of the first beat at or after `from`. At 120 bpm the period is 500000; with the first
  // beat at 100000 and `from` at 700000, 1.2 rounds up to 2, giving a beat at 1100000.
  std::int64_t k =
      time::trunc_saturating(std::ceil((static_cast<double>(from.us) - first) / period));
  // The grid does not extend backwards, so nothing is listed before its first beat.
  if (k < 0) k = 0;
  std::vector<Beat> out;
  while (out.size() < kMaxBeats) {
    // Computed from the index instead of by adding up periods, so rounding errors do not build up
    // over a long range.
    const std::int64_t t = time::round_saturating(static_cast<double>(k) * period + first);
    if (t >= to.us) break;
    // A bar starts on every fourth beat counted from `bar_offset`. The test also holds for beats
    // before the offset, since a negative multiple of 4 leaves 0 too.
    out.push_back(Beat{Time{t}, (k - grid.bar_offset) % 4 == 0});
    // Incrementing past the largest value would be signed overflow.
    if (k == std::numeric_limits<std::int64_t>::max()) break;
    ++k;
  }
  return out;
}

// Finds the stretch of whole four-beat bars that a looped track repeats, so that the bar pattern
// carries on across the jump. At 120 bpm with the first beat at 0, `bar_offset` 1 and a duration
// of 9000000, the downbeat is 500000, 4 bars fit, and the turn runs from 500000 to 8500000.
std::optional<LoopTurn> loop_turn(const model::media::MediaRef& media) {
  if (!media.path.starts_with("qm:music/track-") || !media.beats || !media.duration)
    return std::nullopt;
  const model::media::BeatGrid& grid = *media.beats;
  if (!(grid.bpm >= 1.0f)) return std::nullopt;
  const double beat = 60'000'000.0 / static_cast<double>(grid.bpm);
  const double downbeat = static_cast<double>(grid.first.us) + grid.bar_offset * beat;
  const double bars = std::floor((static_cast<double>(media.duration->us) - downbeat) / (4 * beat));
  // Written as a negated comparison so that a bar count that is not a number is refused as well.
  if (!(bars >= 1.0) || downbeat < 0) return std::nullopt;
  return LoopTurn{Time{time::round_saturating(downbeat)},
                  Time{time::round_saturating(downbeat + bars * 4 * beat)}};
}

std::vector<Beat> clip_beat_times(const model::project::Project& project,
                                  const model::clip::Clip& clip) {
  const model::media::MediaRef* media = media_of(project, clip);
  if (!media || !media->beats) return {};
  const model::media::BeatGrid& grid = *media->beats;

  const model::timing::TimeMap map = clip.time_map();
  const Time low = clip.source_in;
  // The clip's duration is timeline time; the map turns it into the amount of source it plays.
  const Time high =
      time::saturating_add(low, Time{time::trunc_saturating(model::timing::source_offset(
                                    map, static_cast<double>(clip.duration.us)))});

  std::vector<Beat> played;
  const Time length = media->duration.value_or(Time{});
  const auto turn = clip.looped ? loop_turn(*media) : std::nullopt;
  if (turn) {
    // The first pass to the turn, then the part from the first downbeat over and over: source
    // time end + p·P + x plays the file at start + x.
    const std::int64_t period = turn->end.us - turn->start.us;
    for (const Beat& b : beats_between(grid, low, std::min(high, turn->end))) played.push_back(b);
    const std::vector<Beat> once = beats_between(grid, turn->start, turn->end);
    if (high > turn->end && !once.empty()) {
      // Skips the passes that end before the clip starts. With a turn from 500000 to 8500000 and
      // `low` at 20000000, one whole period of 8000000 is skipped and the walk starts at 16500000.
      std::int64_t pass = low > turn->end ? (low.us - turn->end.us) / period : 0;
      for (std::int64_t u = time::saturating_add(turn->end.us, pass * period);
           u < high.us && played.size() < kMaxBeats; u = time::saturating_add(u, period)) {
        for (const Beat& b : once) {
          const std::int64_t t = time::saturating_add(u, b.at.us - turn->start.us);
          // The first and last passes can stick out of the clip's range, so each beat is checked.
          if (t >= low.us && t < high.us) played.push_back(Beat{Time{t}, b.bar});
        }
      }
    }
    // The cap is tested between passes only, so the last pass may overshoot it.
    if (played.size() > kMaxBeats) played.resize(kMaxBeats);
  } else if (length.us > 0 && clip.looped) {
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
    // Also taken by a looped clip whose media has no positive duration and no turn, since there is
    // no length to repeat.
    played = beats_between(grid, low, high);
  }

  // Source times become timeline times only here, because the loop arithmetic above is all in
  // source time.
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
