// The sound panel's list of built-in sounds: each synthesized preset with its length and a peak
// outline of 32 values, made once per run and answered from memory afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// The samples in 32 equal runs of ceil(n / 32) (the last may be shorter; fewer runs for fewer
// samples), each run's largest magnitude scaled so the loudest is 255.
std::vector<std::uint8_t> peak_outline(std::span<const float> samples);

Result sound_list(Context& c);

}  // namespace qm_desktop::commands
