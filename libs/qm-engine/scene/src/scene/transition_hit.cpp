/*
 * Finds the transition whose window holds a given time, and makes the lengthened clip copies it is
 * drawn from. transition_at gathers the unhidden screen and b-roll clips that carry a transition,
 * puts the topmost lanes first with sort_later_lanes_first and returns the first one that passes
 * its checks; a candidate that fails is passed over for the next. When none is left the result is
 * a default hit whose running() is false. Times are whole microseconds.
 */
#include "scene/transition_hit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qm/core/logic/transition_list.hpp"
#include "qm/core/logic/transitions.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"

namespace qm_engine::transitions {

namespace clip = qm_core::model::clip;
namespace timeline = qm_core::model::timeline;
using clip::TransitionKind;

namespace {

std::int64_t saturate(double v) {
  // Casting NaN or a value outside the int64 range is undefined, so both are caught first. The
  // bound is 2^63, since the largest int64 has no exact double.
  if (std::isnan(v)) return 0;
  constexpr double hi = 9.2233720368547748e18;
  if (v >= hi) return std::numeric_limits<std::int64_t>::max();
  if (v <= -hi) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(v);
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Addition overflows only when both signs agree, so the sign of b alone tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return r;
}

bool plays_backwards_or_held(const clip::Clip& c) {
  return c.reverse || c.kind == clip::ClipKind::FreezeFrame;
}

}  // namespace

void sort_later_lanes_first(std::vector<const clip::Clip*>& clips,
                            const std::vector<timeline::LaneKey>& stack) {
  constexpr std::size_t missing = std::numeric_limits<std::size_t>::max();
  auto pos = [&](const clip::Clip* c) {
    const auto it =
        std::find(stack.begin(), stack.end(), timeline::LaneKey{c->track, c->lane_index});
    return it == stack.end() ? missing : std::size_t(it - stack.begin());
  };
  std::stable_sort(clips.begin(), clips.end(), [&](const clip::Clip* a, const clip::Clip* b) {
    const auto pa = pos(a), pb = pos(b);
    // The missing value is the largest index, so a plain pa > pb would put unlisted lanes first.
    // Two unlisted clips compare as equal, which keeps the ordering valid for the sort.
    if (pa == missing || pb == missing) return pa != missing && pb == missing;
    return pa > pb;
  });
}

TransitionHit transition_at(const qm_core::model::project::Project& project, Time t) {
  return transition_at(FrameProject(project), t);
}

TransitionHit transition_at(const FrameProject& project, Time t) {
  const auto& tl = project.project.timeline;
  std::vector<const clip::Clip*> candidates;
  for (const clip::Clip* c : project.clips)
    if ((c->track == clip::TrackKind::Screen || c->track == clip::TrackKind::Broll) &&
        c->transition_in && !tl.lane_state(c->track, c->lane_index).hidden)
      candidates.push_back(c);
  sort_later_lanes_first(candidates, project.stack);

  for (const clip::Clip* c : candidates) {
    const auto& tr = *c->transition_in;
    if (tr.kind == TransitionKind::speed_ramp && !tr.effect) continue;
    for (const auto& place : qm_core::logic::transition_places(project.clips, *c)) {
      const bool cut = place.kind == qm_core::logic::TransitionPlace::Kind::Cut;
      std::int64_t d = std::max<std::int64_t>(tr.duration.us, 1);
      // Limited to the clip's length but at least 2, so half is never 0 here. A cut with d = 1
      // gets an empty window that no time falls in.
      if (!cut) d = std::max<std::int64_t>(std::min(d, c->duration.us), 2);
      const std::int64_t half = d / 2;
      // With d = 500001 at 2000000, half is 250000 and the window runs from 1750000 up to, not
      // including, 2250000; t = 1875000 gives 0.25 before easing.
      const std::int64_t s = place.at.us - half, span = 2 * half;
      if (t.us < s || t.us >= s + span) continue;
      const clip::Clip* partner = cut ? qm_core::logic::clip_ending_at_start(project.clips, *c) : c;
      if (!partner || plays_backwards_or_held(*partner) || plays_backwards_or_held(*c)) continue;
      float progress =
          clip::apply(tr.easing, std::clamp(float(double(t.us - s) / double(span)), 0.0f, 1.0f));
      TransitionHit hit;
      if (tr.effect) {
        const auto& effects = project.project.effects;
        const auto it = std::find_if(effects.begin(), effects.end(),
                                     [&](const auto& e) { return e->id == *tr.effect; });
        if (it == effects.end()) continue;
        hit.effect = it->get();
        hit.new_on_top = hit.effect->top == qm_core::model::transition_effect::EffectClip::incoming;
      } else {
        // The range test relies on the four slide kinds standing next to each other in the enum.
        const auto k = std::uint8_t(tr.kind);
        hit.new_on_top = k >= std::uint8_t(TransitionKind::slide_left) &&
                         k <= std::uint8_t(TransitionKind::slide_down);
      }
      // One-sided: the picture underneath stays, so the clip itself is the one that goes
      // unless it lies on top.
      if (!cut && !hit.new_on_top) progress = 1 - progress;
      hit.half = half;
      hit.partner = partner->id;
      hit.clip = c->id;
      hit.progress = progress;
      hit.variant = tr.variant;
      hit.kind = std::uint8_t(tr.kind);
      hit.side = cut ? kSideCut : kSideOneSided;
      return hit;
    }
  }
  return {};
}

clip::Clip extend_clip(const clip::Clip& c, std::int64_t before, std::int64_t after) {
  clip::Clip out = c;
  out.start.us = sat_add(c.start.us, -before);
  out.duration.us = sat_add(c.duration.us, sat_add(before, after));
  const double offset = qm_core::model::timing::source_offset(c.time_map(), -double(before));
  out.source_in.us = sat_add(c.source_in.us, saturate(offset));
  // Keyframe times count from the clip's start: when the start moves from 2000000 to 1750000, a
  // key at 0 must become 250000 to stay at the same timeline moment.
  for (auto& k : out.keyframes) k.time.us = sat_add(k.time.us, before);
  // transition_scene looks for transitions again in a project holding this copy; a transition left
  // on it could be found a second time.
  out.transition_in.reset();
  out.fade_in = {};
  out.fade_out = {};
  return out;
}

}  // namespace qm_engine::transitions
