#pragma once

// Changes a source's speed and pitch independently: waveform-similarity overlap-add of 1,024-frame
// sin² grains at a fixed 512-frame hop, read back by linear interpolation at the pitch rate. The
// analysis hop (512 × speed / rate) sets the tempo, the read-back step sets the pitch.

#include <cstddef>
#include <functional>
#include <vector>

namespace qm_engine::stretch {

// Up to `count` interleaved stereo frames; an empty answer means the input has ended.
using SampleReader = std::function<std::vector<float>(std::size_t count)>;

class Stretcher {
 public:
  // speed below 0.05 (or NaN) becomes 0.05; rate is clamped to 0.25 … 4 (NaN gives 1).
  Stretcher(double speed, double rate);

  // Exactly 2 × frames samples; once the reader has ended, the rest is silence.
  std::vector<float> produce(std::size_t frames, const SampleReader& reader);

  // Speed ramps change these between calls; nothing else is touched from outside.
  void set_speed(double speed) noexcept;
  void set_rate(double rate) noexcept;
  double speed() const noexcept { return speed_; }
  double rate() const noexcept { return rate_; }

 private:
  void make_grain(const SampleReader& reader, bool& ended);

  std::vector<float> input_;      // stereo frames not yet discarded; frame 0 the oldest kept
  std::vector<float> tail_;       // windowed second half of the last grain
  std::vector<float> reference_;  // the input following the last grain's first half
  std::vector<float> grains_;     // overlap-added output not yet read back
  std::vector<float> window_;
  double speed_ = 1;
  double rate_ = 1;
  double input_position_ = 0;  // nominal start of the next grain, frames into input_
  double grain_position_ = 0;  // read-back position in grains_, frames
};

}  // namespace qm_engine::stretch
