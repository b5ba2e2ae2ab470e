/*
 * Works out the part of the frame a list of zoom blocks shows at a given time. The block covering
 * the time is looked up first, its ramps are resolved, and its neighbours decide whether it starts
 * from or hands over to another block. Progress through the ramps then becomes a magnification,
 * and the target or cursor decides where the shrunken window sits. Nothing is remembered between
 * calls, and with no block in charge the whole frame is shown.
 */
#include "looks/zoom_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm_engine::looks {

namespace zoom = qm_core::model::zoom;
namespace easing = qm_core::model::animation::easing;
using qm_core::model::animation::Easing;

namespace {

// The largest distance, gap or overlap, at which two blocks still count as neighbours.
constexpr std::int64_t kChainGapUs = 100000;

bool usable(std::optional<CursorSample> cursor) {
  return cursor && std::isfinite(cursor->x) && std::isfinite(cursor->y);
}

std::array<float, 2> target_of(const zoom::ZoomBlock& z, std::optional<CursorSample> cursor,
                               const ZoomArea& area) {
  // A followed cursor is used as it is, while a block's own target is converted from the area's
  // units: with origin 100 and size 400, a target of 200 becomes 0.25.
  if (z.follow_cursor && usable(cursor)) return {cursor->x, cursor->y};
  // A target that isn't a number aims at the middle rather than spreading NaN into the window.
  auto axis = [&](float v, int i) {
    const float t = (v - area.origin[i]) / std::max(area.size[i], 0.000001f);
    return std::isfinite(t) ? t : 0.5f;
  };
  return {axis(z.target_x, 0), axis(z.target_y, 1)};
}

// A scale that isn't a number doesn't zoom.
float scale_of(const zoom::ZoomBlock& z) { return std::isfinite(z.strength) ? z.strength : 1.0f; }

// Tells whether a block takes over from the one before it, which must then stay zoomed in to its
// end.
bool chains_on(const zoom::ZoomBlock& next) {
  return next.motion == zoom::ZoomMotion::slide || next.motion == zoom::ZoomMotion::cut;
}

// The window block z shows at t, with its neighbours in the list.
ZoomWindow window_of(std::span<const zoom::ZoomBlock> blocks, const zoom::ZoomBlock& z,
                     qm_core::Time t, std::optional<CursorSample> cursor, const ZoomArea& area) {
  // Dropping an unusable cursor here also turns off the `following` bounds further down.
  if (!usable(cursor)) cursor.reset();
  const ZoomRamps ramps = zoom_ramps(z);
  const zoom::ZoomBlock* previous = nullptr;
  const zoom::ZoomBlock* next = nullptr;
  for (const auto& b : blocks) {
    if (b.id == z.id) continue;
    // The first match in list order wins on either side.
    if (!previous && std::llabs(z.range.start.us - b.range.end.us) <= kChainGapUs) previous = &b;
    if (!next && std::llabs(b.range.start.us - z.range.end.us) <= kChainGapUs) next = &b;
  }
  // A ramp without length, as a cut has, counts as finished and avoids a division by zero.
  const float p = ramps.in <= 0
                      ? 1.0f
                      : ramps.in_easing.apply(std::clamp(
                            float(double(t.us - z.range.start.us) / 1e6) / ramps.in, 0.0f, 1.0f));
  auto target = target_of(z, cursor, area);
  float scale = scale_of(z), progress = 0;
  // A slide blends from the neighbour's target and scale at full progress, so it never zooms out
  // in between: from scale 2 to 3, halfway is 2.5. Both targets use the current cursor when they
  // follow it.
  if (previous && z.motion == zoom::ZoomMotion::slide) {
    const auto from = target_of(*previous, cursor, area);
    target = {from[0] + (target[0] - from[0]) * p, from[1] + (target[1] - from[1]) * p};
    scale = scale_of(*previous) + (scale - scale_of(*previous)) * p;
    progress = 1;
  } else if (previous && z.motion == zoom::ZoomMotion::cut) {
    progress = 1;
  } else {
    // An entry easing that overshoots is held at 1 here; a slide's blend above is not.
    progress = std::min(p, 1.0f);
  }
  const bool chained_on = next && chains_on(*next);
  if (!chained_on && ramps.out > 0) {
    // Runs from 0 to 1 over the block's last `out` seconds. With a 0.4 s linear ramp and 0.1 s
    // left, g is 0.75 and the candidate 0.25. Taking the smaller progress lets entry and exit
    // overlap in a short block.
    const float g =
        std::clamp(1 - float(double(z.range.end.us - t.us) / 1e6) / ramps.out, 0.0f, 1.0f);
    const float candidate = 1 - ramps.out_easing.apply(g);
    if (!std::isnan(candidate)) progress = std::min(progress, candidate);
  }
  const float f = 1 + (scale - 1) * std::min(std::max(progress, 0.0f), 1.5f);
  const float w = 1 / std::max(f, 0.1f);
  const float full = 1 / std::max(scale, 1.0f);
  const bool following = z.follow_cursor && cursor;
  const std::array<float, 4> bounds = following ? area.bounds : std::array<float, 4>{0, 0, 1, 1};
  float corner[2];
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = bounds[axis], hi = bounds[axis + 2];
    // The share of the free space lying before the window at full zoom, reused at every size so
    // the ramp heads steadily for its final place. For scale 2 and target 0.7, k is 0.45 / 0.5 =
    // 0.9; a window of 0.667 then starts at 0.3. Without real zoom there is no free space to
    // divide by, so it is centred.
    const float k =
        full >= 0.999f
            ? 0.5f
            : std::clamp(target[axis] - full / 2, lo, std::max(hi - full, lo)) / (1 - full);
    // The upper limit is raised to at least `lo`, because clamp needs its limits in order.
    corner[axis] = std::clamp(k * (1 - w), lo, std::max(hi - w, lo));
  }
  return {corner[0], corner[1], w, w};
}

}  // namespace

ZoomRamps zoom_ramps(const zoom::ZoomBlock& z) {
  ZoomRamps r;
  float length = 0;
  switch (z.motion) {
    case zoom::ZoomMotion::cinematic:
      length = 1.0f;
      r.in_easing = Easing(easing::CubicBezier{0.45f, 0, 0.1f, 1});
      break;
    case zoom::ZoomMotion::smooth:
    case zoom::ZoomMotion::slide:
      length = 0.6f;
      r.in_easing = Easing(easing::EaseInOut{});
      break;
    case zoom::ZoomMotion::snap:
      length = 0.35f;
      r.in_easing = Easing(easing::BackOut{});
      break;
    case zoom::ZoomMotion::whip:
      length = 0.5f;
      r.in_easing = Easing(easing::ExpoInOut{});
      break;
    case zoom::ZoomMotion::basic:
      length = 0.4f;
      r.in_easing = Easing(easing::Linear{});
      break;
    case zoom::ZoomMotion::cut:
      // A cut returns before the block's own durations and easings are read, so both ramps stay at
      // zero length.
      r.in_easing = Easing(easing::Linear{});
      r.out_easing = r.in_easing;
      return r;
  }
  // NaN durations fall back to the motion's own.
  auto own = [&](const std::optional<float>& v) {
    return v && !std::isnan(*v) ? std::clamp(*v, 0.05f, 5.0f) : length;
  };
  r.in = own(z.entry);
  r.out = own(z.exit);
  if (z.entry_easing) r.in_easing = *z.entry_easing;
  // Must come after the entry easing is settled: an own entry easing also shapes the exit unless
  // the exit has one.
  r.out_easing = z.exit_easing ? *z.exit_easing : r.in_easing;
  return r;
}

ZoomWindow zoom_window_at(std::span<const zoom::ZoomBlock> blocks, qm_core::Time t,
                          std::optional<CursorSample> cursor, const ZoomArea& area) {
  // Ranges exclude their end, so of two blocks that touch only the later one matches at the
  // boundary. Where blocks overlap, the first in the list wins.
  const auto active = std::ranges::find_if(
      blocks, [&](const zoom::ZoomBlock& b) { return b.range.start <= t && t < b.range.end; });
  if (active != blocks.end()) return window_of(blocks, *active, t, cursor, area);
  // In the short gap before a slide or cut that chains on, the camera stays where the block
  // before it ended instead of flashing out to the whole frame for a frame or two.
  for (const auto& b : blocks) {
    // Empty blocks are passed over, as the held time below would fall before their start.
    if (!(b.range.end <= t) || b.range.end <= b.range.start) continue;
    // The block is asked for one microsecond before its end, the last time its range includes.
    for (const auto& n : blocks)
      if (n.id != b.id && t < n.range.start && chains_on(n) &&
          std::llabs(n.range.start.us - b.range.end.us) <= kChainGapUs)
        return window_of(blocks, b, qm_core::Time{b.range.end.us - 1}, cursor, area);
  }
  return {};
}

}  // namespace qm_engine::looks
