#pragma once

// The level stage: channel mode, volume, ducking, fades, crossfades and balance of one source,
// added into the block; lane peaks for the meters.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

struct LevelContext {
  std::span<const std::pair<Time, Time>> voice_spans;
  std::span<const std::pair<Time, Time>> effect_spans;
  Time position{};
  std::vector<LanePeak>* lane_peaks = nullptr;  // null: no level queue attached
};

// Adds frames [first, last) of `samples` (the source's own block, 2n long) into `out`.
void add_source_levels(const MixSource& source, std::span<const float> samples, std::uint64_t first,
                       std::uint64_t last, const LevelContext& context, std::span<float> out);

// The (left, right) gains of the source at timeline time t, before the channel mode.
std::pair<float, float> source_gains(const MixSource& source, Time t, const LevelContext& context);

}  // namespace qm_engine::audio
