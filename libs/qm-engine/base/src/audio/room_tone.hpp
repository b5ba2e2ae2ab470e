#pragma once

// Room tone: the quietest half second near the start of a recording, made into a seamless loop
// and turned down to a gentle level, fills the short gaps of a lane that asks for it.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/project/timeline.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

// The quietest window of `window` frames in interleaved stereo `buffer`: the caller's first
// start (with its mean square, worked out by the caller), then first + step, first + 2·step, …
// up to `last_start`. A later window wins only when its mean square is strictly smaller, so the
// earliest of equal windows is kept; windows that would run past the buffer are not looked at.
// Returns the start and its mean square.
std::pair<std::size_t, double> quietest_window(std::size_t first_start, double first_value,
                                               std::size_t step, std::size_t last_start,
                                               std::span<const float> buffer, std::size_t window);
// The mean square of the `window` frames of interleaved stereo `buffer` from frame `start` (0 for
// an empty window or one that runs past the buffer).
double window_mean_square(std::span<const float> buffer, std::size_t start, std::size_t window);

// The loop of a file's room tone, worked out once per path and process (a file without one is
// remembered too).
std::optional<DecodedAudio> room_tone_loop(const std::string& path);

// Beds for the gaps between consecutive sources of each lane with room tone on.
std::vector<RoomToneBed> room_tone_beds(std::span<const MixSource> sources,
                                        std::span<const qm_core::model::timeline::LaneState> lanes);

}  // namespace qm_engine::audio
