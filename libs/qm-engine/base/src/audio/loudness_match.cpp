#include "qm/engine/audio/loudness_match.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "audio/frame_math.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

namespace {

constexpr std::int64_t kBlockFrames = 48000;
constexpr std::int64_t kJoinWithinUs = 2000;
constexpr double kCloseEnoughLu = 0.3;

bool audible(const AudioMixer& m) {
  return !m.sources.empty() || !m.one_shots.empty() || !m.room_tone_beds.empty();
}

// The mixed programme of a span, block by block; kept in memory when the span is short enough,
// so the limited passes replay it instead of mixing it again (the mix is deterministic).
constexpr std::int64_t kKeptUpToUs = 180'000'000;

struct Programme {
  std::vector<std::vector<float>> blocks;
  bool kept = false;
};

// Feeds every block of the span's mix to `take`; false without a sound source.
template <typename Take>
bool mix_span(const qm_core::model::project::Project& project, std::int64_t start_us,
              std::int64_t end_us, Take&& take) {
  AudioMixer mixer = AudioMixer::make(project);
  if (!audible(mixer)) return false;
  std::int64_t position = start_us;
  while (position < end_us) {
    const std::int64_t frames =
        std::clamp<std::int64_t>(frames::truncated(end_us - position), 1, kBlockFrames);
    take(mixer.render(qm_core::Time{position}, static_cast<std::size_t>(frames)));
    position = frames::add_sat(position, std::max<std::int64_t>(frames::time_of(frames), 1));
  }
  return true;
}

std::optional<double> limited_loudness(std::span<const std::vector<float>> blocks,
                                       MasterLimiter limiter) {
  IntegratedLoudness meter;
  for (const auto& b : blocks) {
    std::vector<float> block = b;
    limiter.process_block(block);
    meter.feed(block);
  }
  meter.feed(limiter.flush());
  return meter.lufs();
}

// The raw loudness of the span, keeping its programme when it is short.
std::optional<double> raw_loudness(const qm_core::model::project::Project& project,
                                   std::int64_t start_us, std::int64_t end_us,
                                   Programme& programme) {
  programme.kept = end_us - start_us <= kKeptUpToUs;
  IntegratedLoudness meter;
  const bool any = mix_span(project, start_us, end_us, [&](std::vector<float>&& block) {
    meter.feed(block);
    if (programme.kept) programme.blocks.push_back(std::move(block));
  });
  if (!any) return std::nullopt;
  return meter.lufs();
}

}  // namespace

std::optional<double> measure_mix_loudness(const qm_core::model::project::Project& project,
                                           std::int64_t start_us, std::int64_t end_us,
                                           std::optional<MasterLimiter> limiter) {
  IntegratedLoudness meter;
  const bool any = mix_span(project, start_us, end_us, [&](std::vector<float>&& block) {
    if (limiter) limiter->process_block(block);
    meter.feed(block);
  });
  if (!any) return std::nullopt;
  if (limiter) meter.feed(limiter->flush());
  return meter.lufs();
}

namespace {

// The matched limiter, from the mix's raw loudness, and what the limited mix measures at its
// final gain (none when nothing measured it there).
struct Matched {
  MasterLimiter limiter;
  std::optional<double> levelled;
};

std::optional<Matched> matched_limiter(const qm_core::model::project::Project& project,
                                       std::int64_t start_us, std::int64_t end_us,
                                       float target_lufs, float ceiling_db, double raw,
                                       const Programme& programme) {
  if (!std::isfinite(target_lufs)) return std::nullopt;
  const double first = std::pow(10.0, (target_lufs - raw) / 20.0);
  Matched matched{MasterLimiter(ceiling_db, static_cast<float>(std::clamp(first, 0.05, 12.0))),
                  std::nullopt};
  MasterLimiter& limiter = matched.limiter;
  // The limiter takes loudness off the loudest moments, so the gain is refined against what
  // actually comes out of it.
  for (int round = 0; round < 4; ++round) {
    const auto measured = programme.kept ? limited_loudness(programme.blocks, limiter)
                                         : measure_mix_loudness(project, start_us, end_us, limiter);
    if (!measured) return std::nullopt;
    matched.levelled = measured;
    const double d = target_lufs - *measured;
    if (std::abs(d) < kCloseEnoughLu) break;
    const auto gain =
        static_cast<float>(std::clamp(limiter.gain() * std::pow(10.0, d / 20.0), 0.05, 24.0));
    // Held at a bound, another pass would measure the same again.
    if (gain == limiter.gain()) break;
    limiter.set_gain(gain);
    matched.levelled.reset();
  }
  // The last gain is measured too when the programme is kept: replaying it mixes nothing again.
  if (!matched.levelled && programme.kept)
    matched.levelled = limited_loudness(programme.blocks, limiter);
  return matched;
}

}  // namespace

std::optional<MasterLimiter> export_loudness_limiter(
    const qm_core::model::project::Project& project, std::int64_t start_us, std::int64_t end_us,
    float target_lufs, float ceiling_db) {
  Programme programme;
  const auto raw = raw_loudness(project, start_us, end_us, programme);
  if (!raw) return std::nullopt;
  auto matched =
      matched_limiter(project, start_us, end_us, target_lufs, ceiling_db, *raw, programme);
  if (!matched) return std::nullopt;
  return matched->limiter;
}

std::optional<LoudnessLeveller> LoudnessLeveller::make(
    const qm_core::model::project::Project& project, std::int64_t start_us, std::int64_t end_us,
    float target_lufs, float ceiling_db) {
  Programme programme;
  const auto raw = raw_loudness(project, start_us, end_us, programme);
  if (!raw) return std::nullopt;
  auto matched =
      matched_limiter(project, start_us, end_us, target_lufs, ceiling_db, *raw, programme);
  if (!matched) return std::nullopt;
  return LoudnessLeveller(matched->limiter, *raw, matched->levelled);
}

std::vector<float> LoudnessLeveller::render(AudioMixer& mixer, qm_core::Time position,
                                            std::size_t frames) {
  if (!primed_ || std::abs(position.us - next_position_.us) > kJoinWithinUs) {
    limiter_.reset();
    std::vector<float> ahead = mixer.render(position, MasterLimiter::kLookahead);
    limiter_.process_in_place(ahead);
  }
  const std::int64_t lookahead_us =
      frames::time_of(static_cast<std::int64_t>(MasterLimiter::kLookahead));
  std::vector<float> out =
      mixer.render(qm_core::Time{frames::add_sat(position.us, lookahead_us)}, frames);
  limiter_.process_in_place(out);
  next_position_ = qm_core::Time{frames::add_sat(
      position.us, frames::trunc_i64(std::round(static_cast<double>(frames) / 48000.0 * 1e6)))};
  primed_ = true;
  return out;
}

}  // namespace qm_engine::audio
