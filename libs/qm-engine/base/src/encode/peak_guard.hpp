// Keeps an export's encoded sound under a ceiling: each block is trial-encoded, decoded at once
// and measured, and blocks whose decoded output exceeds the ceiling leave with their gain
// lowered along smooth ramps. Works two blocks ahead of what it releases.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "encode/aac.hpp"

namespace qm_engine::encode::aac {

struct PeakGuardStats {
  std::uint64_t probed_blocks = 0;
  std::uint64_t reduced_blocks = 0;
  float deepest_reduction_db = 0.0f;
  bool operator==(const PeakGuardStats&) const = default;
};

class PeakGuardStage {
 public:
  // `codec` is the file's sound codec, so the trial measures what the file will hold.
  static std::expected<PeakGuardStage, EncoderError> create(std::uint64_t block_frames,
                                                            float ceiling_db, SoundCodec codec);

  // Takes the next block (or the end, once, last) and answers the blocks now final, in order.
  std::expected<std::vector<std::vector<float>>, EncoderError> process(
      std::optional<std::vector<float>> block);

  PeakGuardStats stats() const { return stats_; }
  float ceiling() const { return ceiling_; }
  std::uint64_t decoded_end() const { return decoded_end_; }
  std::uint64_t encoded() const { return encoded_; }
  std::uint64_t released() const { return released_; }

 private:
  PeakGuardStage(AacEncoder trial, AacDecodeCheck check)
      : trial_(std::move(trial)), check_(std::move(check)) {}
  // Smallest of 1 and the gains of blocks from..to that exist.
  float lowest_gain(std::int64_t from, std::int64_t to) const;

  std::vector<float> gains_;
  std::vector<float> peaks_;
  std::deque<std::vector<float>> pending_;
  AacEncoder trial_;
  AacDecodeCheck check_;
  PeakGuardStats stats_;
  std::uint64_t block_frames_ = 1024;
  std::uint64_t released_ = 0;
  std::uint64_t encoded_ = 0;
  std::uint64_t decoded_end_ = 0;
  float ceiling_ = 1.0f;
};

// The linear ceiling for a requested one: clamped to −60..0 dB and lowered by 0.6 dB of margin.
float guard_ceiling(float ceiling_db);

}  // namespace qm_engine::encode::aac
