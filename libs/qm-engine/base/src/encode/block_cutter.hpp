// Cuts interleaved stereo samples arriving in chunks of any length into blocks of a fixed
// number of frames, as audio encoders take them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::encode {

class BlockCutter {
 public:
  explicit BlockCutter(std::uint64_t block_frames) : block_frames_(block_frames) {}

  // Every block completed by these samples, in order.
  std::vector<std::vector<float>> push(std::span<const float> samples);
  // The remainder padded with silence to one whole block; none when nothing is pending.
  std::optional<std::vector<float>> flush();

  std::size_t pending_samples() const { return pending_.size(); }

 private:
  std::vector<float> pending_;
  std::uint64_t block_frames_;
};

}  // namespace qm_engine::encode
