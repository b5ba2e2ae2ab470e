/*
 * Measures single clips by rendering them alone, to match their loudness or to line up two
 * recordings of the same sound. solo_project() makes a copy of the project holding one clip with
 * its level changes removed, and render_steps() plays that copy through a mixer in steps. The
 * steps feed either a loudness meter or an envelope of mean levels. line_up() compares two such
 * envelopes, first coarsely over the wanted range and then finely around the best coarse match.
 */
#include "qm/engine/audio/listen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>

#include "audio/frame_math.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

float loudness_match_gain(double measured, double target) {
  // From -20 to a target of -14 the gain is 10^0.3, about 1.995; from -26 it would be 3.98 and is
  // held at 2.
  const auto gain = static_cast<float>(std::pow(10.0, (target - measured) / 20.0));
  if (std::isnan(gain)) return gain;
  return std::clamp(gain, 0.0f, 2.0f);
}

namespace listen {

namespace project_ns = qm_core::model::project;
using qm_core::ClipId;
using qm_core::Time;

namespace {

constexpr std::int64_t kStepUs = 1'000'000;
constexpr std::int64_t kMostUs = 180'000'000;
constexpr std::size_t kRate = 48000;

// Renders the listening copy's clip in 1 s steps from its start, at most 180 s, handing each
// step to `sink`. False when the mixer has nothing to play.
bool render_steps(const project_ns::Project& copy,
                  const std::function<void(std::span<const float>)>& sink) {
  // Needs at least one clip in the copy; solo_project() returns nothing rather than an empty list.
  const auto& c = copy.timeline.clips.front();
  AudioMixer mixer = AudioMixer::make(copy);
  if (mixer.sources.empty() && mixer.one_shots.empty() && mixer.room_tone_beds.empty())
    return false;
  // A negative duration counts as 0: no step is rendered, yet the result is still true if the
  // mixer has a sound source.
  const std::int64_t length = std::min(std::max<std::int64_t>(c.duration.us, 0), kMostUs);
  for (std::int64_t done = 0; done < length; done += kStepUs) {
    const std::int64_t part = std::min(length - done, kStepUs);
    // A full step gives 48000 frames and a last part of 250000 us gives 12000; under 21 us it
    // truncates to 0 and the loop ends.
    const auto frames = std::min<std::size_t>(
        static_cast<std::size_t>(static_cast<double>(part) * static_cast<double>(kRate) / 1e6),
        kRate);
    if (frames == 0) break;
    const auto out = mixer.render(Time{frames::add_sat(c.start.us, done)}, frames);
    sink(out);
  }
  return true;
}

// The normalised correlation of the reference against the moving clip at one lag (the moving
// clip's first value against the reference's value at `lag`); 0 for an overlap under 64 values.
double score(const std::vector<float>& reference, const std::vector<float>& moving,
             std::int64_t lag) {
  // A positive lag skips values of the reference, a negative one values of the moving clip: lag 3
  // pairs reference[3] with moving[0], lag -3 pairs reference[0] with moving[3].
  const auto a = static_cast<std::size_t>(std::max<std::int64_t>(lag, 0));
  const auto b = static_cast<std::size_t>(std::max<std::int64_t>(-lag, 0));
  if (a >= reference.size() || b >= moving.size()) return 0;
  const std::size_t k = std::min(reference.size() - a, moving.size() - b);
  if (k < 64) return 0;
  double cross = 0, er = 0, em = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const double r = reference[a + i];
    const double m = moving[b + i];
    cross += r * m;
    er += r * r;
    em += m * m;
  }
  // A silent overlap has no energy and would divide by zero; the negated tests catch NaN sums as
  // well.
  if (!(er > 0) || !(em > 0)) return 0;
  return cross / std::sqrt(er * em);
}

struct Best {
  std::int64_t lag = 0;
  double score = 0;
};

// The first highest-scoring lag of [from, to], starting from `start` at score 0.
Best best_lag(const std::vector<float>& reference, const std::vector<float>& moving,
              std::int64_t from, std::int64_t to, std::int64_t start) {
  Best best{start, 0.0};
  for (std::int64_t lag = from; lag <= to; ++lag) {
    const double s = score(reference, moving, lag);
    // The strict comparison keeps the earliest of equal scores. Negative correlations never win,
    // so without a positive one the result stays at `start` with score 0.
    if (s > best.score) best = {lag, s};
  }
  return best;
}

}  // namespace

// Works on a copy, so the caller's project is untouched. Volume, ducking, mute, fades, spatial
// settings and volume keyframes are neutralised so that the clip's own sound is measured; none if
// the clip does not exist.
std::optional<project_ns::Project> solo_project(const project_ns::Project& project,
                                                const ClipId& clip, bool keep_voice) {
  project_ns::Project copy = project;
  auto& clips = copy.timeline.clips;
  std::erase_if(clips, [&](const auto& c) { return c.id != clip; });
  if (clips.empty()) return std::nullopt;
  for (auto& c : clips) {
    c.volume = 1;
    c.duck = 0;
    c.muted = false;
    c.fade_in = Time{};
    c.fade_out = Time{};
    c.crossfade = Time{};
    c.space.reset();
    std::erase_if(c.keyframes, [](const auto& k) {
      return k.property == qm_core::model::animation::AnimProp::Volume;
    });
    // Loudness is measured with the voice settings in place, envelopes without them.
    if (!keep_voice) c.voice.reset();
  }
  return copy;
}

// None for an unknown clip, for a mixer with nothing to play, or when the meter has too little
// sound to give a figure.
std::optional<double> clip_loudness(const project_ns::Project& project, const ClipId& clip) {
  const auto copy = solo_project(project, clip, true);
  if (!copy) return std::nullopt;
  IntegratedLoudness loudness;
  const bool any = render_steps(*copy, [&](std::span<const float> step) { loudness.feed(step); });
  if (!any) return std::nullopt;
  return loudness.lufs();
}

std::optional<std::vector<float>> clip_envelope(const project_ns::Project& project,
                                                const ClipId& clip, std::uint16_t rate) {
  const auto copy = solo_project(project, clip, false);
  if (!copy || rate == 0) return std::nullopt;
  // The rate was checked for 0 before this division. A rate of 200 gives windows of 240 frames, or
  // 480 interleaved values; 2000 gives 24 frames.
  const auto window = static_cast<std::uint16_t>(48000u / rate);
  const std::size_t chunk = std::max<std::size_t>(2u * window, 1u);
  std::vector<float> levels;
  const bool any = render_steps(*copy, [&](std::span<const float> step) {
    // Windows restart with each rendered step. Rates that divide 48000, such as the 200 and 2000
    // used here, fit a full 1 s step exactly, so no short window shifts the later ones.
    for (std::size_t i = 0; i < step.size(); i += chunk) {
      const std::size_t end = std::min(step.size(), i + chunk);
      double sum = 0;
      for (std::size_t j = i; j < end; ++j) sum += std::abs(step[j]);
      levels.push_back(static_cast<float>(sum / static_cast<double>(end - i)));
    }
  });
  if (!any) return std::nullopt;
  return levels;
}

std::vector<float> normalize_envelope(std::vector<float> envelope, std::uint16_t rate) {
  // Half a second of values, at least one: 100 at a rate of 200.
  const std::size_t half = std::max<std::size_t>(rate / 2u, 1u);
  std::vector<float> out(envelope.size());
  double running = 0;
  for (std::size_t i = 0; i < envelope.size(); ++i) {
    // Subtracts the mean of the latest `half` values, the current one included, which removes slow
    // level changes and leaves the onsets. Near the start the mean covers just the values seen so
    // far.
    running += envelope[i];
    if (i >= half) running -= envelope[i - half];
    const std::size_t n = std::min(half, i + 1);
    out[i] = static_cast<float>(envelope[i] - running / static_cast<double>(n));
  }
  double energy = 0;
  for (float y : out) energy += static_cast<double>(y) * y;
  if (!out.empty()) energy /= static_cast<double>(out.size());
  // An envelope without any variation stays at zero instead of being divided by an RMS of 0.
  if (energy > 0) {
    const double rms = std::sqrt(energy);
    for (float& y : out) y = static_cast<float>(y / rms);
  }
  return out;
}

std::optional<LineUp> line_up(const project_ns::Project& project, const ClipId& moving,
                              const ClipId& reference, Time range) {
  const auto* c = project.timeline.find_clip(moving);
  const auto* r = project.timeline.find_clip(reference);
  if (!c || !r) return std::nullopt;
  const auto coarse_r = clip_envelope(project, reference, 200);
  const auto coarse_c = clip_envelope(project, moving, 200);
  if (!coarse_r || !coarse_c) return std::nullopt;
  const auto er = normalize_envelope(*coarse_r, 200);
  const auto ec = normalize_envelope(*coarse_c, 200);
  // At 200 values a second one lag is 5000 us, and `f` is the lag at which the clips sit now.
  // Starts of 2.0 s for the moving clip and 1.5 s for the reference give 100.
  const std::int64_t f = frames::add_sat(c->start.us, -r->start.us) / 5000;
  const std::int64_t reach = std::max<std::int64_t>(1, range.us / 5000);
  const Best coarse = best_lag(er, ec, f - reach, f + reach, f);
  // A weak coarse match ends the search before the finer envelopes are rendered.
  if (coarse.score < 0.25) return std::nullopt;
  const auto fine_r = clip_envelope(project, reference, 2000);
  const auto fine_c = clip_envelope(project, moving, 2000);
  if (!fine_r || !fine_c) return std::nullopt;
  const auto fr = normalize_envelope(*fine_r, 2000);
  const auto fc = normalize_envelope(*fine_c, 2000);
  // Converts to 500 us lags, so coarse lag 104 becomes 1040. The search of 20 either side spans 10
  // ms, two coarse steps each way.
  const std::int64_t centre = coarse.lag * 5000 / 500;
  const Best fine = best_lag(fr, fc, centre - 20, centre + 20, centre);
  LineUp out;
  // The lag is relative to the reference's start, so the moving clip's present start is taken off.
  // Fine lag 1040 with the starts above gives 1.5 + 0.52 - 2.0 = 0.02 s.
  out.shift = Time{frames::add_sat(frames::add_sat(r->start.us, fine.lag * 500), -c->start.us)};
  // The confidence is the coarse score; the fine pass changes just the position.
  out.confidence = static_cast<float>(std::min(1.0, coarse.score));
  return out;
}

}  // namespace listen
}  // namespace qm_engine::audio
