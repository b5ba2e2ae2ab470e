// The longest timeline the program makes and exports. No media file may run longer (the probe
// refuses one that says it does), and no clip may end later: a timeline's end, its frame counts
// and the sums of its times then stay far inside the 64-bit range.
#pragma once

#include <cstdint>

#include "qm/core/time.hpp"

namespace qm_core::time {

inline constexpr Time longest_timeline = Time::from_us(24LL * 3'600'000'000);

}  // namespace qm_core::time
