#pragma once

// A clip's room: eight damped feedback combs in parallel and four allpasses in series per
// channel, tuned for 48 kHz; the wet signal is added on top of the untouched dry one.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "qm/core/model/clip/sound.hpp"

namespace qm_engine::audio {

class Reverb {
 public:
  explicit Reverb(qm_core::model::sound::SpaceKind kind);

  // Adds the room to the samples; a mix of 0 or less leaves samples and tails untouched.
  void process(std::span<float> samples, float mix) noexcept;
  qm_core::model::sound::SpaceKind kind() const noexcept { return kind_; }
  // The time a kind's tail takes to fall by 60 dB below its damping (the highs die sooner):
  // the combs' mean loop delay over the decay each pass through a comb gives.
  static double decay_seconds(qm_core::model::sound::SpaceKind kind) noexcept;

 private:
  struct Line {
    std::vector<float> data;
    std::size_t index = 0;
    float store = 0;  // the comb's damping low-pass
  };
  float network(std::array<Line, 8>& combs, std::array<Line, 4>& allpasses, float input) noexcept;

  std::array<Line, 8> combs_left_, combs_right_;
  std::array<Line, 4> allpasses_left_, allpasses_right_;
  float feedback_ = 0;
  float damping_ = 0;
  qm_core::model::sound::SpaceKind kind_;
};

}  // namespace qm_engine::audio
