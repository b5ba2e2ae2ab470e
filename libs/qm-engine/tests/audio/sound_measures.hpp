#pragma once

// Measurements the effect tests read their results with: RMS level, a room's decay time by
// Schroeder's backward integration, and a tone's pitch by autocorrelation.

#include <cstddef>
#include <vector>

namespace qm_engine::audio::measures {

// RMS in dB of the left channel of interleaved stereo frames [first, last).
double rms_db(const std::vector<float>& stereo, std::size_t first, std::size_t last);

// RT60 in seconds of the left channel's decay from frame `from` on: the energy decay curve by
// backward integration, a line fitted from -5 to -35 dB (T30), extended to 60 dB.
double rt60(const std::vector<float>& stereo, std::size_t from);

// The fundamental in Hz of the left channel over [first, last): the median over 2,048-frame
// windows of the first strong autocorrelation peak between 60 and 1000 Hz.
double pitch_hz(const std::vector<float>& stereo, std::size_t first, std::size_t last);

// Interleaved stereo sine, the same on both channels.
std::vector<float> sine(std::size_t frames, double hz, double amplitude);

}  // namespace qm_engine::audio::measures
