/*
 * Turns the summed mix into the final output and reports its levels. AudioMixer::render() gets raw
 * sound from mix(), passes it through the limiter if one is set, bounds it, optionally applies the
 * phone check, then meters it and publishes snapshots to a queue. LoudnessMeter sums filtered
 * energy in 100 ms blocks for a short-term figure, and IntegratedLoudness collects those sums for
 * a gated figure over everything fed. The limiter, filters and meter keep state between calls, so
 * consecutive blocks should be rendered in timeline order.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/frame_math.hpp"
#include "audio/source_effects.hpp"
#include "audio/source_state.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

namespace {

// Process-wide switches, atomic so that one thread can set them while another reads them.
std::atomic<bool> phone_check_on{false};
std::atomic<bool> scrub_sound_on{false};

constexpr std::size_t kMeterBlock = 4800;    // 100 ms
constexpr std::size_t kSnapshotFrames = 1200;  // 25 ms

}  // namespace

// The special members are defined here, where SourceState is complete: the mixer owns such states
// through unique_ptr, and destroying them needs the full type.
AudioMixer::AudioMixer() = default;
AudioMixer::AudioMixer(AudioMixer&&) noexcept = default;
AudioMixer& AudioMixer::operator=(AudioMixer&&) noexcept = default;
AudioMixer::~AudioMixer() = default;

void set_phone_check(bool on) noexcept { phone_check_on = on; }
void set_scrub_sound(bool on) noexcept { scrub_sound_on = on; }
bool phone_check_switch() noexcept { return phone_check_on; }
bool scrub_sound_switch() noexcept { return scrub_sound_on; }

std::shared_ptr<LevelQueue> level_queue() {
  // One queue serves the whole process, created on the first call; initialisation of a local
  // static is thread-safe.
  static const auto queue = std::make_shared<LevelQueue>();
  return queue;
}

void LevelQueue::publish(LevelSnapshot snapshot) {
  std::lock_guard guard(lock_);
  // Playback jumped back: the meters start again.
  if (!queue_.empty() && queue_.back().time > snapshot.time) queue_.clear();
  queue_.push_back(std::move(snapshot));
  while (queue_.size() > kCapacity) queue_.pop_front();
}

std::vector<LevelSnapshot> LevelQueue::snapshots() const {
  std::lock_guard guard(lock_);
  // Copies under the lock, so the caller's list does not change while publishing goes on.
  return {queue_.begin(), queue_.end()};
}

double LoudnessMeter::Section::step(double x) noexcept {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  // The older values must move first; swapping the two lines would put the newest input into both
  // slots. The same holds for the outputs below.
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

void LoudnessMeter::feed(std::span<const float> samples) noexcept {
  for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // Each channel runs through its own two filter sections in series, and the squares of both
      // channels go into one sum. An unfinished block carries over to the next call.
      const double y = k_[ch][1].step(k_[ch][0].step(dsp::sanitize(samples[f + ch])));
      energy_ += y * y;
    }
    if (++frames_ == kMeterBlock) {
      blocks_.push_back(energy_);
      energy_ = 0;
      frames_ = 0;
    }
  }
  // Trimming back to 30 only after passing 60 avoids moving the list for every new block.
  if (blocks_.size() > 60) blocks_.erase(blocks_.begin(), blocks_.end() - 30);
}

std::optional<double> LoudnessMeter::short_term_lufs() const noexcept {
  if (blocks_.empty()) return std::nullopt;
  // Averages up to 3 s, or whatever exists so far. The floor of 1e-12 keeps the logarithm finite
  // for silence, at about -120.7.
  const std::size_t n = std::min<std::size_t>(30, blocks_.size());
  double e = 0;
  for (std::size_t i = blocks_.size() - n; i < blocks_.size(); ++i) e += blocks_[i];
  return 10.0 * std::log10(std::max(e / static_cast<double>(n * kMeterBlock), 1e-12)) - 0.691;
}

void IntegratedLoudness::feed(std::span<const float> samples) {
  // The meter keeps only its newest sums, so the ones this feed made are taken at once.
  meter_.feed(samples);
  const std::size_t frames = samples.size() / 2;
  // `pending_` mirrors the meter's unfinished block: 1200 pending frames plus 4800 new ones
  // complete one sum and leave 1200. A feed of 48000 frames completes about 10, well within the 30
  // that survive a trim.
  const std::size_t made = (pending_ + frames) / kMeterBlock;
  pending_ = (pending_ + frames) % kMeterBlock;
  const auto& blocks = meter_.blocks();
  for (std::size_t i = blocks.size() - std::min(made, blocks.size()); i < blocks.size(); ++i)
    sums_.push_back(blocks[i]);
}

std::optional<double> IntegratedLoudness::lufs() const {
  if (sums_.size() < 4) return std::nullopt;
  const auto loudness = [](double z) { return -0.691 + 10.0 * std::log10(std::max(z, 1e-12)); };
  std::vector<double> gated;
  // Four neighbouring sums form a 400 ms window that moves on by 100 ms, so fewer than four sums
  // give no result. Windows at or below -70 are dropped as silence.
  for (std::size_t i = 0; i + 4 <= sums_.size(); ++i) {
    const double z = (sums_[i] + sums_[i + 1] + sums_[i + 2] + sums_[i + 3]) /
                     static_cast<double>(4 * kMeterBlock);
    if (loudness(z) > -70.0) gated.push_back(z);
  }
  if (gated.empty()) return std::nullopt;
  double sum = 0;
  for (double z : gated) sum += z;
  // The second gate lies 10 below the mean of the remaining windows, averaged as energy and not in
  // decibels: a mean of -20 keeps windows above -30.
  const double threshold = loudness(sum / static_cast<double>(gated.size())) - 10.0;
  double kept = 0;
  std::size_t count = 0;
  for (double z : gated)
    if (loudness(z) > threshold) {
      kept += z;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return loudness(kept / static_cast<double>(count));
}

std::vector<float> AudioMixer::render(Time position, std::size_t frames_count) {
  // The limiter is kept out of the mix while it runs.
  auto master = std::move(limiter);
  limiter.reset();
  std::vector<float> out;
  float reduction = 0.0f;
  if (master) {
    // A call within 2 ms of where the last one ended counts as the same stream and keeps the
    // limiter's state.
    const bool continues = primed && std::abs(position.us - next_position.us) <= 2000;
    if (!continues) {
      // Re-prime: fill the look-ahead with the 5 ms that precede the first heard frame.
      master->reset();
      // The limiter's output lags by its delay, so the sound from `position` on is fed first and
      // the block is then mixed from 5 ms later. For position 1000000 us the block is read from
      // 1005000, and its first output frame is the sound at 1000000.
      auto preroll = mix(position, dsp::Limiter::kDelay);
      master->process(preroll);
    }
    out = mix(Time{frames::add_sat(position.us, 5000)}, frames_count);
    master->process(out);
    reduction = static_cast<float>(master->reduction_db());
    const double advance = std::round(static_cast<double>(frames_count) / 48000.0 * 1e6);
    next_position = Time{frames::add_sat(position.us, frames::trunc_i64(advance))};
    primed = true;
  } else {
    out = mix(position, frames_count);
  }
  limiter = std::move(master);

  // Sound that is not finite becomes silence, because a clamp alone would let NaN through.
  for (float& v : out) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;

  if (phone_check) {
    // The filters live as long as the check stays on, so their history joins across blocks;
    // switching it off drops them and the next start is fresh.
    if (!phone_filter_) phone_filter_.emplace();
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
      out[i] = out[i + 1] = (out[i] + out[i + 1]) / 2;
    phone_filter_->low_cut.process(out);
    phone_filter_->high_cut.process(out);
  } else {
    phone_filter_.reset();
  }

  if (level_queue && !out.empty()) {
    // Metering comes last, so it sees what is heard, phone check included.
    meter.feed(out);
    const auto lufs = meter.short_term_lufs();
    const float loudness = lufs ? static_cast<float>(*lufs) : 0.0f;
    const bool valid = lufs && *lufs > -70.0;
    const std::size_t n = out.size() / 2;
    const auto reductions = voice_reductions();
    // One snapshot per 25 ms: 3000 frames give three, the last covering 600. Peaks and lane levels
    // belong to the snapshot's own slice, while loudness and reductions are shared by the whole
    // block.
    for (std::size_t k = 0; k * kSnapshotFrames < n; ++k) {
      LevelSnapshot snap;
      snap.voice_reductions = reductions;
      for (const auto& p : lane_peaks)
        if (p.bucket == k) snap.lane_levels.push_back({p.peak, p.lane_index, p.track});
      snap.loudness_valid = valid ? 1 : 0;
      snap.short_term_lufs = loudness;
      snap.time = frames::add_sat(
          position.us, frames::trunc_i64(static_cast<double>(k * kSnapshotFrames) / 48000.0 * 1e6));
      const std::size_t end = std::min(n, (k + 1) * kSnapshotFrames);
      for (std::size_t f = k * kSnapshotFrames; f < end; ++f) {
        snap.peak_left = std::max(snap.peak_left, std::abs(out[2 * f]));
        snap.peak_right = std::max(snap.peak_right, std::abs(out[2 * f + 1]));
      }
      snap.limiter_reduction_db = reduction;
      level_queue->publish(std::move(snap));
    }
  }
  return out;
}

}  // namespace qm_engine::audio
