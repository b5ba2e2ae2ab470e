/*
 * Changes the speed and pitch of stereo sound by overlapping windowed grains of the input. The
 * caller asks for output frames; these are interpolated from finished grain frames at the pitch
 * rate, and a new grain is made whenever they run out. Each grain pulls input through the caller's
 * reader and is shifted to where it best continues the one before. Positions, leftover input and
 * the half-finished tail stay in the object, so successive calls join up.
 */
#include "qm/engine/audio/stretch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "audio/stereo_window.hpp"

namespace qm_engine::stretch {

namespace {

constexpr std::size_t kGrain = 1024;
constexpr std::size_t kHop = 512;
constexpr std::int64_t kSearch = 256;

// A NaN speed fails the comparison and becomes 0.05 as well.
double clamp_speed(double speed) { return speed > 0.05 ? speed : 0.05; }
double clamp_rate(double rate) { return std::isnan(rate) ? 1.0 : std::clamp(rate, 0.25, 4.0); }

std::size_t whole_frame(double x) {
  // Written as a negated test so that NaN gives 0 too; the cap keeps the cast in range.
  if (!(x > 0)) return 0;
  return static_cast<std::size_t>(std::min(std::floor(x), 1e15));
}

}  // namespace

Stretcher::Stretcher(double speed, double rate)
    : tail_(2 * kHop, 0.0f), window_(kGrain), speed_(clamp_speed(speed)), rate_(clamp_rate(rate)) {
  for (std::size_t i = 0; i < kGrain; ++i) {
    const float x = static_cast<float>(i) * 3.1415927f * (1.0f / 1024.0f);
    const float s = std::sin(x);
    // Squared sines half a grain apart add up to 1, so overlapped grains keep their level.
    window_[i] = s * s;
  }
}

void Stretcher::set_speed(double speed) noexcept { speed_ = clamp_speed(speed); }
void Stretcher::set_rate(double rate) noexcept { rate_ = clamp_rate(rate); }

std::vector<float> Stretcher::produce(std::size_t frames, const SampleReader& reader) {
  std::vector<float> out;
  out.reserve(2 * frames);
  bool ended = false;
  while (out.size() < 2 * frames) {
    const std::size_t f = whole_frame(grain_position_);
    const std::size_t have = grains_.size() / 2;
    // Interpolation needs the next frame as well, so the last finished frame waits for another
    // grain.
    if (f + 1 < have) {
      const float u = static_cast<float>(grain_position_ - static_cast<double>(f));
      for (std::size_t ch = 0; ch < 2; ++ch) {
        const float a = grains_[2 * f + ch];
        const float b = grains_[2 * (f + 1) + ch];
        out.push_back(a + (b - a) * u);
      }
      grain_position_ += rate_;
      continue;
    }
    make_grain(reader, ended);
    // Filling up with silence also ends the loop. The flag is local, so a later call asks the
    // reader again.
    if (ended) out.resize(2 * frames, 0.0f);
  }
  return out;
}

void Stretcher::make_grain(const SampleReader& reader, bool& ended) {
  // Drop what has been read back, keeping the frame the next interpolation starts from.
  const std::size_t have = grains_.size() / 2;
  if (have >= 1) {
    const std::size_t k = std::min(whole_frame(grain_position_), have - 1);
    grains_.erase(grains_.begin(), grains_.begin() + static_cast<std::ptrdiff_t>(2 * k));
    grain_position_ -= static_cast<double>(k);
  }
  // Reading grains back at the pitch rate changes their length, which this ratio makes up for: at
  // speed 1 and rate 2, a hop of 512 frames advances the input by 256 and plays in 256.
  const double ratio = speed_ / rate_;
  const std::size_t l = whole_frame(input_position_);

  // The latest grain starts at l + 256 and ends at l + 1280, so 1538 frames cover the search and
  // the grain.
  while (input_.size() / 2 < l + 1538) {
    const std::size_t want = (l + 2050) - input_.size() / 2;
    std::vector<float> got = reader(want);
    if (got.empty()) break;
    // Takes no more than was asked for and clears the lowest bit, so half a frame can't swap the
    // channels.
    got.resize(std::min(got.size(), 2 * want) & ~std::size_t{1});
    input_.insert(input_.end(), got.begin(), got.end());
  }
  const std::size_t in_frames = input_.size() / 2;
  if (in_frames <= l + 1) {
    ended = true;
    return;
  }
  const auto in = [&](std::size_t frame, std::size_t ch) {
    return frame < in_frames ? input_[2 * frame + ch] : 0.0f;
  };

  std::size_t g = l;
  // The first grain has nothing to match and starts at its nominal place.
  if (!reference_.empty()) {
    const std::size_t ref_frames = reference_.size() / 2;
    float best = std::numeric_limits<float>::lowest();
    const auto lo = std::max<std::int64_t>(static_cast<std::int64_t>(l) - kSearch, 0);
    const auto hi = static_cast<std::int64_t>(l) + kSearch;
    for (std::int64_t c = lo; c <= hi; ++c) {
      float score = 0;
      // Compares every fourth frame of the two channels summed, 128 products for each candidate.
      // On equal scores the earliest candidate stays.
      for (std::size_t j = 0; j < kHop; j += 4) {
        const float r = j < ref_frames ? reference_[2 * j] + reference_[2 * j + 1] : 0.0f;
        const std::size_t at = static_cast<std::size_t>(c) + j;
        score += r * (in(at, 0) + in(at, 1));
      }
      if (score > best) {
        best = score;
        g = static_cast<std::size_t>(c);
      }
    }
  }

  std::vector<float> new_tail(2 * kHop);
  const std::size_t base = grains_.size();
  grains_.resize(base + 2 * kHop);
  for (std::size_t i = 0; i < kGrain; ++i) {
    const float w = window_[i];
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const float x = in(g + i, ch) * w;
      // The first half completes the previous grain's tail and is finished; the second half waits
      // for the next grain.
      if (i < kHop)
        grains_[base + 2 * i + ch] = x + tail_[2 * i + ch];
      else
        new_tail[2 * (i - kHop) + ch] = x;
    }
  }
  tail_ = std::move(new_tail);
  // The input that would naturally follow the finished half is what the next grain is matched
  // against.
  reference_ =
      stereo_window(std::span<const float>(input_.data(), 2 * in_frames), g + kHop, 0, kHop);

  // Keep the 512 frames before the nominal position so the backward search has its frames.
  input_position_ += ratio * static_cast<double>(kHop);
  const std::size_t p = whole_frame(input_position_);
  if (p > kHop) {
    // With p = 1500, 988 frames go and the position falls by the same amount, to 512.
    const std::size_t k = std::min(p - kHop, input_.size() / 2);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(2 * k));
    input_position_ -= static_cast<double>(k);
  }
}

}  // namespace qm_engine::stretch
