/*
 * Plain loops over samples that return new vectors and keep no state between calls, so the
 * caller's samples stay untouched.
 */
#include "audio/sample_steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm_engine::audio {

std::vector<float> channel_block(std::span<const float> stereo, std::size_t first, std::size_t last,
                                 std::size_t channel) {
  std::vector<float> out;
  out.reserve(last - first);
  for (std::size_t f = first; f < last; ++f) out.push_back(stereo[2 * f + channel] * 32767.0f);
  return out;
}

std::vector<float> scale_samples(std::span<const float> samples, float gain) {
  std::vector<float> out;
  out.reserve(samples.size());
  for (const float v : samples) out.push_back(v * gain);
  return out;
}

std::vector<std::uint8_t> peaks(std::span<const std::int16_t> samples, std::size_t chunk) {
  std::vector<std::uint8_t> out;
  // Rounds up to count a short last chunk: 10 samples in chunks of 4 give 3 bytes.
  out.reserve((samples.size() + chunk - 1) / chunk);
  for (std::size_t at = 0; at < samples.size(); at += chunk) {
    int peak = 0;
    const std::size_t end = std::min(samples.size(), at + chunk);
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    for (std::size_t i = at; i < end; ++i)
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    // The square root lifts quiet sound: a peak of 8192, a quarter of full scale, gives 128
    // instead of 64.
    const double level = std::round(std::sqrt(static_cast<double>(peak) / 32768.0) * 255.0);
    out.push_back(static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0)));
  }
  return out;
}

}  // namespace qm_engine::audio
