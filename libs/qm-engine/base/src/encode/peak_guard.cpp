#include "encode/peak_guard.hpp"

#include <algorithm>
#include <cmath>

#include "qm/engine/audio/helpers.hpp"

namespace qm_engine::encode::aac {

float guard_ceiling(float ceiling_db) {
  const float db = std::isnan(ceiling_db) ? 0.0f : std::clamp(ceiling_db, -60.0f, 0.0f);
  return std::pow(10.0f, (db - 0.6f) / 20.0f);
}

std::expected<PeakGuardStage, EncoderError> PeakGuardStage::create(std::uint64_t block_frames,
                                                                   float ceiling_db,
                                                                   SoundCodec codec, Trial trial,
                                                                   std::uint64_t history_blocks) {
  auto encoder = AacEncoder::open(true, codec);
  if (!encoder) return std::unexpected(encoder.error());
  auto check = AacDecodeCheck::create(*encoder);
  if (!check) return std::unexpected(check.error());
  PeakGuardStage stage(std::move(*encoder), std::move(*check));
  stage.block_frames_ = std::max<std::uint64_t>(block_frames, 1);
  stage.ceiling_ = guard_ceiling(ceiling_db);
  stage.awake_ = trial == Trial::always;
  stage.history_blocks_ = history_blocks;
  return stage;
}

float PeakGuardStage::lowest_gain(std::int64_t from, std::int64_t to) const {
  float g = 1.0f;
  for (std::int64_t b = std::max<std::int64_t>(from, 0);
       b <= to && b < static_cast<std::int64_t>(gains_.size()); ++b)
    if (!std::isnan(gains_[static_cast<std::size_t>(b)]))
      g = std::min(g, gains_[static_cast<std::size_t>(b)]);
  return g;
}

bool PeakGuardStage::loud(std::uint64_t b) const {
  const float half = ceiling_ * 0.5f;
  const std::uint64_t to = std::min<std::uint64_t>(b + 3, peaks_.size());
  for (std::uint64_t k = b >= 2 ? b - 2 : 0; k < to; ++k)
    if (peaks_[k] >= half) return true;
  return false;
}

// While the trial waits, no block can be changed. A quiet block's gain is never lowered (only
// loud blocks' are), and a block leaves with the gains of the two blocks either side of it, so
// with only quiet blocks received every block but the last four leaves as it came. Clean blocks
// from a stage before are what its trial heard: this stage's trial would decode them as that one
// did, under the ceiling, up to a block or two short of the last one (an AAC frame leans on the
// one after it). Holding six blocks keeps clear of both.
std::vector<std::vector<float>> PeakGuardStage::release_unheard(bool end) {
  constexpr std::uint64_t kLag = 6;
  std::vector<std::vector<float>> out;
  const std::uint64_t n = gains_.size();
  while (!pending_.empty() && (end || released_ + kLag < n)) {
    if (!end) unheard_.push_back(pending_.front());
    out.push_back(std::move(pending_.front()));
    pending_.pop_front();
    ++released_;
  }
  return out;
}

std::expected<std::vector<std::vector<float>>, EncoderError> PeakGuardStage::process(
    std::optional<std::vector<float>> block, bool clean) {
  const bool end = !block;
  const float half = ceiling_ * 0.5f;
  if (block) {
    peaks_.push_back(audio::abs_peak(*block));
    gains_.push_back(1.0f);
    pending_.push_back(std::move(*block));
    all_clean_ = all_clean_ && clean;
    any_loud_ = any_loud_ || peaks_.back() >= half;
  }
  if (!awake_) {
    if (!(any_loud_ && !all_clean_) && unheard_.size() < history_blocks_)
      return release_unheard(end);
    awake_ = true;
  }
  const std::uint64_t n = gains_.size();
  const std::uint64_t N = block_frames_;

  std::vector<PacketPtr> packets;
  while (encoded_ < n) {
    if (!end && encoded_ + 2 >= n) break;
    const std::uint64_t e = encoded_;
    if (loud(e)) ++stats_.probed_blocks;
    // Every block is trial-encoded as it is, quiet ones too: what an encoder makes of a loud
    // block depends on what it was given before (its bits in hand, its windows), so a trial
    // that heard silence there overshoots less than the file's own encoder does.
    const std::span<const float> samples =
        e < released_ ? std::span<const float>(unheard_[static_cast<std::size_t>(e)])
                      : std::span<const float>(pending_[static_cast<std::size_t>(e - released_)]);
    if (auto ok = trial_.send_block(samples, N); !ok) return std::unexpected(ok.error());
    ++encoded_;
    if (encoded_ == released_) std::vector<std::vector<float>>().swap(unheard_);
    trial_.drain_packets(packets);
  }
  if (end) {
    if (auto ok = trial_.send_end(); !ok) return std::unexpected(ok.error());
    trial_.drain_packets(packets);
  }

  // Only a loud block's gain is lowered: a quiet one decoding over the ceiling would have to
  // come back at more than twice its own peak.
  const PeakSink sink = [this](std::uint64_t k, float v) {
    const std::uint64_t b = k / block_frames_;
    const bool counts = b < gains_.size() && v > ceiling_ && loud(b);
    const float before = counts ? gains_[static_cast<std::size_t>(b)] : 1.0f;
    audio::note_peak_gain(ceiling_, gains_, static_cast<std::size_t>(block_frames_), decoded_end_,
                          k, counts ? v : 0.0f);
    if (counts && gains_[static_cast<std::size_t>(b)] < before)
      clean_until_ = std::min(clean_until_, released_);
  };
  for (const PacketPtr& p : packets)
    if (auto ok = check_.feed(p.get(), sink); !ok) return std::unexpected(ok.error());
  if (end)
    if (auto ok = check_.feed(nullptr, sink); !ok) return std::unexpected(ok.error());

  std::vector<std::vector<float>> out;
  while (!pending_.empty()) {
    const auto r = static_cast<std::int64_t>(released_);
    if (!end && decoded_end_ < (released_ + 3) * N + 7) break;
    std::vector<float> b = std::move(pending_.front());
    pending_.pop_front();
    const float g_here = lowest_gain(r - 1, r + 1);
    const float g_prev = r == 0 ? g_here : lowest_gain(r - 2, r);
    const float g_next = lowest_gain(r, r + 2);
    if (g_prev < 1.0f || g_here < 1.0f || g_next < 1.0f) {
      const float h = static_cast<float>(N) / 2.0f;
      const float fn = static_cast<float>(N);
      for (std::size_t i = 0; i < b.size() / 2; ++i) {
        const float t = static_cast<float>(i) + 0.5f;
        const float g = t < h ? g_prev + (h + t) * (g_here - g_prev) / fn
                              : g_here + (t - h) * (g_next - g_here) / fn;
        b[2 * i] *= g;
        b[2 * i + 1] *= g;
      }
    }
    const float own = gains_[static_cast<std::size_t>(r)];
    if (own < 1.0f) {
      ++stats_.reduced_blocks;
      stats_.deepest_reduction_db = std::min(stats_.deepest_reduction_db, level_db(own));
    }
    ++released_;
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace qm_engine::encode::aac
