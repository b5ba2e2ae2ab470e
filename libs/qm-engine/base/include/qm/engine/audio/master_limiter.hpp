#pragma once

// The export's master stage: a 16 kHz low-pass, the output gain that brings the mix to its
// loudness target, and the true-peak limiter. Its 240-frame look-ahead is paid once per run:
// the first blocks come back shorter, and `flush` hands back what is still held.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "qm/engine/audio/limiter.hpp"

namespace qm_engine::audio {

class MasterLimiter {
 public:
  static constexpr std::size_t kLookahead = dsp::Limiter::kDelay;

  // A ceiling above 0 dB is taken as 0 dB.
  explicit MasterLimiter(float ceiling_db, float gain = 1.0f) noexcept;

  void set_gain(float gain) noexcept { gain_ = gain; }
  float gain() const noexcept { return gain_; }
  float ceiling_db() const noexcept { return ceiling_db_; }

  // Filters, gains and limits the block in place; the frames still owed to the look-ahead are
  // removed from its front.
  void process_block(std::vector<float>& samples);
  // The frames still held, and a limiter ready for a new run.
  std::vector<float> flush();
  // Filters, gains and limits in place without dropping anything: the caller reads ahead.
  void process_in_place(std::span<float> samples) noexcept;
  // Back to the state of a new run, keeping gain and ceiling.
  void reset() noexcept;

 private:
  struct History {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  dsp::Limiter core_;
  std::array<History, 2> lowpass_{};
  float gain_ = 1.0f;
  float ceiling_db_ = 0.0f;
  std::size_t to_drop_ = kLookahead;
};

}  // namespace qm_engine::audio
