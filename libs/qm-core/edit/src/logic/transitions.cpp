/*
 * Finds the clips that meet at a cut and, from them, where a clip's incoming transition is placed.
 * The lookups share one search, which compares a chosen edge of each other clip on the same lane
 * with a given time. Separate overloads accept a list of clips or a list of pointers, and both go
 * through the same templates. Returned pointers refer to the caller's clips, so they last only as
 * long as those stay in place.
 */
#include "qm/core/logic/transitions.hpp"

#include "qm/core/logic/transition_list.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;

using model::clip::Clip;
using model::clip::TransitionKind;

namespace {

// Saturating at both steps keeps the result non-negative even for the lowest 64-bit value, whose
// plain negation would overflow.
std::int64_t distance(std::int64_t a, std::int64_t b) {
  const std::int64_t d = time::saturating_sub(a, b);
  return d < 0 ? time::saturating_sub(0, d) : d;
}

const Clip& clip_in(const Clip& c) { return c; }
// Dereferences without a check, so lists of pointers must not hold null.
const Clip& clip_in(const Clip* c) { return *c; }

// `clips` holds clips or pointers to them.
template <class Clips, class Edge>
const Clip* first_on_lane_near(const Clips& clips, const Clip& clip, std::int64_t at,
                               Edge edge_of) {
  for (const auto& each : clips) {
    const Clip& c = clip_in(each);
    // The clip itself must be left out: if it is no longer than the tolerance, its own end would
    // count as touching its start.
    if (c.id == clip.id || c.track != clip.track || c.lane_index != clip.lane_index) continue;
    // The tolerance is inclusive, and the first match in list order is returned even if a later
    // clip is nearer.
    if (distance(edge_of(c), at) <= cut_tolerance_us) return &c;
  }
  return nullptr;
}

template <class Clips>
std::vector<TransitionPlace> places_among(const Clips& clips, const Clip& clip) {
  // Gives at most one place. A neighbour ending at the start makes it a cut; without one, only a
  // B-roll clip still gets a place, and on other tracks the transition has none.
  if (!clip.transition_in) return {};
  if (first_on_lane_near(clips, clip, clip.start.us, [](const Clip& c) { return clip_end(c).us; }))
    return {TransitionPlace{TransitionPlace::Kind::Cut, clip.start}};
  if (clip.track == model::clip::TrackKind::Broll)
    return {TransitionPlace{TransitionPlace::Kind::FromBelow, clip.start}};
  return {};
}

}  // namespace

Time default_transition_length(TransitionKind kind) {
  using K = TransitionKind;
  switch (kind) {
    case K::flash:
    case K::whip_pan:
    case K::zoom_blur:
      return Time::from_ms(500);
    case K::light_scrawl:
    case K::scratch_cut:
    case K::frame_jump:
    case K::film_roll:
      return Time::from_ms(800);
    case K::prism_flare:
    case K::lens_flare:
    case K::sprocket_slide:
      return Time::from_ms(900);
    case K::analog_flash:
    case K::film_burn:
    case K::burnt_edges:
    case K::grunge_cut:
    case K::speed_ramp:
      return Time::from_ms(1000);
    case K::light_leak:
    case K::cross_burn:
    case K::dust_flicker:
    case K::iris:
    case K::ink:
      return Time::from_ms(1200);
    // A kind not listed above gets 600 ms, including one added to the enum later, since the
    // default label accepts it silently.
    default:
      return Time::from_ms(600);
  }
}

const Clip* clip_ending_at_start(std::span<const Clip> clips, const Clip& clip) {
  return first_on_lane_near(clips, clip, clip.start.us,
                            [](const Clip& c) { return clip_end(c).us; });
}

const Clip* clip_starting_at_end(std::span<const Clip> clips, const Clip& clip) {
  return first_on_lane_near(clips, clip, clip_end(clip).us,
                            [](const Clip& c) { return c.start.us; });
}

const Clip* clip_before_cut(const model::timeline::Timeline& timeline, const ClipId& id) {
  const Clip* clip = timeline.find_clip(id);
  // An id that is not on the timeline gives null, the same answer as a clip with no neighbour.
  return clip ? clip_ending_at_start(timeline.clips, *clip) : nullptr;
}

const Clip* clip_after_cut(const model::timeline::Timeline& timeline, const ClipId& id) {
  const Clip* clip = timeline.find_clip(id);
  return clip ? clip_starting_at_end(timeline.clips, *clip) : nullptr;
}

const Clip* clip_ending_at_start(std::span<const Clip* const> clips, const Clip& clip) {
  return first_on_lane_near(clips, clip, clip.start.us,
                            [](const Clip& c) { return clip_end(c).us; });
}

std::vector<TransitionPlace> transition_places(const model::timeline::Timeline& timeline,
                                               const Clip& clip) {
  return places_among(timeline.clips, clip);
}

std::vector<TransitionPlace> transition_places(std::span<const Clip* const> clips,
                                               const Clip& clip) {
  return places_among(clips, clip);
}

}  // namespace qm_core::logic
