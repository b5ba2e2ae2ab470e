// Clip timing beyond the bare time map: the speed at a moment, the source time shown, the
// speed ramps a `speed_ramp` transition puts on both sides of a cut, motion-blur exposure, and
// the cut-out time before a point. Conversions never fail: they extrapolate with the end speeds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::model::timing {

// The speed ramp at one cut: the outgoing clip ends where the incoming one starts.
struct CutRamp {
  ClipId outgoing{};
  ClipId incoming{};
  std::int64_t cut = 0;     // the incoming clip's start
  std::int64_t length = 1;  // µs of ramp on each side
  double peak = 1;          // the top speed used, at least 1.2
  double asked = 6;         // the transition's peak, or 6
  clip::TransitionEasing easing = clip::TransitionEasing::linear;
  bool lowered = false;  // the footage on one side ran out before `asked`
  ClipId short_clip{};   // whose footage ran out first (with `lowered`)
  bool cubic = false;    // ease_in or ease_out
  bool operator==(const CutRamp&) const = default;
};

// Playback speed at timeline offset `t`: ramp factor × base speed × curve value.
double speed_at(const TimeMap& map, double t);
// Source time (µs from the media's start) shown at absolute timeline time `t`: reversed clips
// show their last source microsecond first, freeze frames always `source_in`.
double source_time(const TimeMap& map, double t);
// The source span the clip plays, rounded half away from zero, saturating (NaN gives 0).
std::int64_t source_length(const TimeMap& map);
// Whether the map has a ramp or a speed table.
bool varies(const TimeMap& map);

// The clip's time map with the ramps of its cuts.
TimeMap clip_timing(const project::Project& project, const clip::Clip& clip);

// The ramp at the cut where `incoming` starts; none unless it has a `speed_ramp` transition,
// an outgoing clip ends within 40 ms of its start on its lane, neither side is reversed or
// frozen, and the peak the footage allows is at least 1.2.
std::optional<CutRamp> cut_ramp(const project::Project& project, const clip::Clip& incoming);

using CutRamps = std::pair<std::optional<CutRamp>, std::optional<CutRamp>>;
// The ramps at the clip's start and at its end.
CutRamps clip_cut_ramps(const project::Project& project, const clip::Clip& clip);
// As `clip_cut_ramps` for screen and B-roll clips; other clips follow the ramps of their
// linked screen or B-roll partner with the same span, else have none.
CutRamps cut_ramps(const project::Project& project, const clip::Clip& clip);

// (exposure µs, frame blend) when motion blur is on for the clip, else none.
std::optional<std::pair<std::int64_t, std::uint8_t>> motion_blur_exposure(
    const project::Project& project, const clip::Clip& clip);

// How much of the (start, end) ranges lies before `t`, in µs (saturating).
std::int64_t cut_length_before(std::span<const std::pair<Time, Time>> ranges, Time t);

// A preset's ready-made curve (points with their slopes filled); `Custom` gives no points.
speed_curve::SpeedCurve preset_curve(speed_curve::SpeedPreset preset);

}  // namespace qm_core::model::timing
