#pragma once

// Room tone: the quietest half second near the start of a recording, made into a seamless loop
// and turned down to a gentle level, fills the short gaps of a lane that asks for it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/model/project/timeline.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

// The loop of a file's room tone, worked out once per path and process (a file without one is
// remembered too).
std::optional<DecodedAudio> room_tone_loop(const std::string& path);

// Beds for the gaps between consecutive sources of each lane with room tone on.
std::vector<RoomToneBed> room_tone_beds(std::span<const MixSource> sources,
                                        std::span<const qm_core::model::timeline::LaneState> lanes);

}  // namespace qm_engine::audio
