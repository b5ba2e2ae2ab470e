// The order in which visual lanes draw, and the small lane facts every edit shares. The
// timeline's own lane queries are members of `Timeline` (model/project/timeline.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::timeline {

using clip::Clip;
using clip::TrackKind;

// The highest lane index; searches that would pass it fail instead of wrapping.
inline constexpr std::uint16_t last_lane = 65535;

// The fixed drawing level of a visual track (screen and B-roll 0 ... captions 6); none for the
// sound tracks and `group`.
std::optional<int> track_draw_level(TrackKind track);
bool is_visual_track(TrackKind track);
bool is_sound_track(TrackKind track);

// Lane order, bottom of the picture first: (level, track number, lane index), a key without
// a level before every key with one.
bool lane_order_less(const LaneKey& a, const LaneKey& b);

// The visual lanes of the timeline's clips (and always (screen, 0)) in stacking order, bottom
// first: the listed `stack` entries that are in use keep their order, every other lane goes
// after the last entry that sorts at or below it.
std::vector<LaneKey> lane_stack_order(const Timeline& timeline, std::span<const LaneKey> stack);

// start + duration, held at the 64-bit limit.
Time clip_end(const Clip& clip);
// The clip overlaps [range.start, range.end): touching is not overlapping.
bool overlaps(const Clip& clip, Range range);

// The Invalid error of a lane search that ran out of lane numbers.
edit::CoreError no_free_lane_error(TrackKind track);

}  // namespace qm_core::model::timeline
