#pragma once

// The mix render's stretch path: sources whose pitch must not simply follow their speed.

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "audio/source_state.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

// A speed change with kept pitch, a pitch shift, or a varying speed with either of them.
bool needs_stretch(const MixSource& s);

struct StretchMaps {
  std::map<ClipId, std::unique_ptr<SourceState>>& decoders;
  std::map<ClipId, std::unique_ptr<StretchState>>& stretchers;
  bool background_feed;
};

// Adds the source's frames [first, last) of the block at `position` into `block` through its
// stretcher; `s_time` is the source time of frame `first`. False when no reader opens (the
// block stays silent). A jump of 25 ms or more from where the last block ended starts afresh.
bool stretch_source(const MixSource& s, Time position, std::uint64_t first, std::uint64_t last,
                    Time s_time, StretchMaps maps, std::span<float> block);

}  // namespace qm_engine::audio
