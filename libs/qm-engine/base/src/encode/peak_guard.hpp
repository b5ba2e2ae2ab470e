// Keeps an export's encoded sound under a ceiling: each block is trial-encoded, decoded at once
// and measured, and loud blocks whose decoded output exceeds the ceiling leave with their gain
// lowered along smooth ramps. Works two blocks ahead of what it releases.
//
// The trial runs only once it can change something. While every block so far is quiet (none
// reaches half the ceiling), or came clean from a stage like this one before it, the stage
// holds the blocks it lets go and passes them on unchanged a few blocks late; when a block
// ends that, the held blocks are trial-encoded first, so the trial has heard exactly what it
// would have heard from the start. Past `history_blocks` held blocks the trial starts anyway.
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
  // When the trial runs: once it can change something, or over every block from the first.
  // Both give the same blocks.
  enum class Trial : std::uint8_t { when_needed, always };
  // Blocks held for the trial before it starts anyway: about 44 s of sound.
  static constexpr std::uint64_t kHistoryBlocks = 2048;

  // `codec` is the file's sound codec, so the trial measures what the file will hold.
  static std::expected<PeakGuardStage, EncoderError> create(
      std::uint64_t block_frames, float ceiling_db, SoundCodec codec,
      Trial trial = Trial::when_needed, std::uint64_t history_blocks = kHistoryBlocks);

  // Takes the next block (or the end, once, last) and answers the blocks now final, in order.
  // `clean`: the block came from a stage made with the same block size, ceiling and codec,
  // released before `clean_until()` there.
  std::expected<std::vector<std::vector<float>>, EncoderError> process(
      std::optional<std::vector<float>> block, bool clean = false);

  // Blocks released before this index left unchanged, and the trial had lowered no gain (nor
  // had any clean stage before): a stage after this one with the same settings, given the
  // same blocks, would change none of them either.
  std::uint64_t clean_until() const { return clean_until_; }
  // Whether the trial has started.
  bool trial_running() const { return awake_; }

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
  // Whether some block within two of block b (of those received) reaches half the ceiling.
  bool loud(std::uint64_t b) const;
  // The blocks released while the trial waits: each leaves once six more have come.
  std::vector<std::vector<float>> release_unheard(bool end);

  std::vector<float> gains_;
  std::vector<float> peaks_;
  std::deque<std::vector<float>> pending_;
  // The blocks released before the trial started, for it to hear first.
  std::vector<std::vector<float>> unheard_;
  AacEncoder trial_;
  AacDecodeCheck check_;
  PeakGuardStats stats_;
  std::uint64_t block_frames_ = 1024;
  std::uint64_t released_ = 0;
  std::uint64_t encoded_ = 0;
  std::uint64_t decoded_end_ = 0;
  float ceiling_ = 1.0f;
  std::uint64_t history_blocks_ = kHistoryBlocks;
  std::uint64_t clean_until_ = UINT64_MAX;
  bool awake_ = false;
  bool all_clean_ = true;
  bool any_loud_ = false;
};

// The linear ceiling for a requested one: clamped to −60..0 dB and lowered by 0.6 dB of margin.
float guard_ceiling(float ceiling_db);

}  // namespace qm_engine::encode::aac
