// Small per-sample rules of the sound passes: one channel of a stereo block for the denoiser,
// samples scaled by a gain, and the peak bytes a waveform draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::audio {

// Channel `channel` (0 or 1) of the interleaved stereo frames [first, last), scaled from −1..1
// to the 16-bit range (as floats, not rounded). The frames must lie in the samples.
std::vector<float> channel_block(std::span<const float> stereo, std::size_t first, std::size_t last,
                                 std::size_t channel);

// Every sample multiplied by `gain`.
std::vector<float> scale_samples(std::span<const float> samples, float gain);

// One byte per `chunk` samples (the last chunk may be shorter): round(sqrt(peak / 32768) × 255),
// the peak being the largest magnitude of the chunk. `chunk` must not be 0.
std::vector<std::uint8_t> peaks(std::span<const std::int16_t> samples, std::size_t chunk);

}  // namespace qm_engine::audio
