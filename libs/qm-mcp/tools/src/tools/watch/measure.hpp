// Measuring sound as the watch tools report it: loudness (BS.1770, gated), the loudest 3 s
// window, sample and 4x true peaks, clipping, 10 ms levels turned into an envelope, silences
// and onsets; of the project's program mix over a range, or of samples in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::watch {

struct MixMeasurement {
  std::optional<double> integrated_lufs{};      // rounded to 0.1
  std::optional<double> max_short_term_lufs{};  // rounded to 0.1
  std::vector<float> envelope{};                // dB per step, rounded to 0.1
  std::vector<std::pair<std::int64_t, std::int64_t>> silences{};
  std::vector<std::int64_t> onsets{};
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::uint64_t clipped_samples = 0;
  std::int64_t envelope_step = 0;  // µs, a multiple of 10 ms
  float sample_peak_db = -90.0f;
  float true_peak_db = -90.0f;
};

// The mix that export plays over [start, end) (cut to 600 s), before its loudness levelling;
// none for an empty range or a project whose mixer has nothing to play.
std::optional<MixMeasurement> measure_mix(const qm_core::model::project::Project& project,
                                          std::int64_t start, std::int64_t end,
                                          std::int64_t envelope_step);

// Interleaved stereo 48 kHz samples measured the same way, from 0 to their length.
MixMeasurement measure_samples(std::span<const float> samples, std::int64_t envelope_step);

// The twelve taps of the 4x true-peak interpolation at phase 1, 2 or 3 quarters.
std::vector<float> true_peak_taps(int quarter);

}  // namespace qm_mcp::watch
