// The beats a clip of analysed music plays, placed on the timeline: they follow the clip's
// source range, speed and speed curve, and repeat with the music when the clip loops.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

struct Beat {
  Time at{};
  bool bar = false;  // the first beat of a bar
  bool operator==(const Beat&) const = default;
};

// The grid's beats whose file time lies in [from, to), ascending. A tempo below 1 bpm (or NaN)
// counts as 1.
std::vector<Beat> beats_between(const model::media::BeatGrid& grid, Time from, Time to);

// The clip's beats on the timeline, ascending for a clip that plays forward; empty when the
// clip has no media, its media is not in the project or carries no beat grid.
std::vector<Beat> clip_beat_times(const model::project::Project& project,
                                  const model::clip::Clip& clip);

// Where a looped built-in track turns round. A track ends on a last hit that rings out into
// silence after its last whole bar line: looped, it plays to that line once, then from its first
// downbeat to the line over and over. None for any other media, and for a track without a beat
// grid or a whole bar.
struct LoopTurn {
  Time start{};  // the first downbeat, in the file
  Time end{};    // the last whole bar line after it
  bool operator==(const LoopTurn&) const = default;
};
std::optional<LoopTurn> loop_turn(const model::media::MediaRef& media);

// The beats that start a bar, in order.
std::vector<Beat> bar_beats(const std::vector<Beat>& beats);

}  // namespace qm_core::logic
