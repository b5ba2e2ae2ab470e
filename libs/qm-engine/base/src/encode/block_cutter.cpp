/*
 * Regroups samples into whole blocks, carrying an incomplete tail from one push to the next until
 * flush pads it out.
 */
#include "encode/block_cutter.hpp"

#include <algorithm>

namespace qm_engine::encode {

// With 1024 frames a block is 2048 samples: 2000 pending and 5000 new ones give one block from
// 2000 + 48, two cut straight from the input, and 856 left pending.
std::vector<std::vector<float>> BlockCutter::push(std::span<const float> samples) {
  std::vector<std::vector<float>> blocks;
  const std::size_t block = 2 * static_cast<std::size_t>(block_frames_);
  if (block == 0) return blocks;
  // Whole blocks are cut straight from the input; only the remainder is kept.
  std::size_t at = 0;
  if (!pending_.empty()) {
    const std::size_t take = std::min(block - pending_.size(), samples.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + take);
    at = take;
    if (pending_.size() < block) return blocks;
    blocks.push_back(std::move(pending_));
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    pending_.clear();
  }
  // `at` never passes samples.size(), so this unsigned subtraction cannot wrap.
  while (samples.size() - at >= block) {
    blocks.emplace_back(samples.begin() + at, samples.begin() + at + block);
    at += block;
  }
  pending_.assign(samples.begin() + at, samples.end());
  return blocks;
}

std::optional<std::vector<float>> BlockCutter::flush() {
  if (pending_.empty()) return std::nullopt;
  std::vector<float> out = std::move(pending_);
  pending_.clear();
  out.resize(2 * static_cast<std::size_t>(block_frames_), 0.0f);
  return out;
}

}  // namespace qm_engine::encode
