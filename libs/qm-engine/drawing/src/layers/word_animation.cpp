/*
 * Turns a text animator's settings into plain numbers for drawing: times in float seconds, angles
 * in radians and lengths multiplied by unit. Floating-point settings first pass through small
 * guards that swap NaN or infinity for a finite value. word_animation fills the start state, then
 * the optional leave state, then walks the runs to build rows, and last calls active_state if the
 * animator has an active unit.
 */
#include "qm/engine/layers/word_animation.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;

namespace {

constexpr float kRadians = 0.017453292f;

float finite(float v, float fallback = 0) { return std::isfinite(v) ? v : fallback; }
float at_least(float v, float low) { return std::max(finite(v, low), low); }
// Non-finite input lands on the low bound, even positive infinity: within(inf, 0, 1) is 0, not 1.
// std::clamp alone would let NaN through.
float within(float v, float low, float high) { return std::clamp(finite(v, low), low, high); }
float seconds(qm_core::Time t) { return float(double(t.us) / 1e6); }

ActiveUnitState active_state(const clip::ActiveUnit& a, float unit) {
  ActiveUnitState s;
  // A colour that is absent or fails to parse leaves mode at 0 and s.color at its default.
  const auto colour = a.color ? parse_hex_rgba(*a.color) : std::nullopt;
  s.mode = colour ? 1 : 0;
  if (colour) s.color = *colour;
  s.scale = within(a.scale, 0.5f, 3);
  if (a.box_color) s.box_color = parse_hex_rgba(*a.box_color);
  s.box_radius = at_least(a.box_radius, 0) * unit;
  if (a.box_corners)
    for (std::size_t i = 0; i < 4; ++i) s.box_corners[i] = at_least((*a.box_corners)[i], 0) * unit;
  if (a.outline) s.outline = parse_hex_rgba(*a.outline);
  // Must follow the outline parse: without a usable outline colour the width is forced to 0.
  s.outline_width = s.outline ? at_least(a.outline_width, 0) * unit : 0;
  s.rest_blur = within(a.rest_blur, 0, 60) * unit;
  s.rest_opacity = within(a.rest_opacity, 0, 1);
  s.rest_reach = at_least(a.rest_reach, 1) * unit;
  return s;
}

}  // namespace

WordAnimation word_animation(const clip::TextAnimator& a, const std::vector<ShownRun>& runs,
                             float unit, double draw_seconds, double clip_seconds) {
  WordAnimation w;
  w.timing = {float(draw_seconds), seconds(a.delay), seconds(a.duration), seconds(a.stagger)};
  w.easing = a.easing;
  for (const qm_core::Time t : a.times) w.unit_starts.push_back(seconds(t));
  w.start.opacity = within(a.opacity, 0, 1);
  w.start.offset = {finite(a.x) * unit, finite(a.y) * unit};
  w.start.scale = at_least(a.scale, 0);
  w.start.rotation = finite(a.rotation) * kRadians;
  w.start.blur = at_least(a.blur, 0) * unit;
  w.start.rotate_x = finite(a.rotate_x) * kRadians;
  w.start.rotate_y = finite(a.rotate_y) * kRadians;
  w.start.unit = a.unit;
  w.start.order = a.order;
  if (a.leave) {
    const auto& l = *a.leave;
    UnitLeaveState s;
    s.clip_duration = float(clip_seconds);
    s.duration = seconds(l.duration);
    s.stagger = seconds(l.stagger);
    s.easing = l.easing;
    s.offset = {finite(l.x) * unit, finite(l.y) * unit};
    s.scale = at_least(l.scale, 0);
    s.blur = at_least(l.blur, 0) * unit;
    w.leave = s;
  }
  // Word indices run on across the runs; a run without words adds no row.
  std::int64_t words = 0;
  for (const ShownRun& run : runs) {
    const auto n = std::int64_t(qm_core::text::utf8::split_white_space(run.span.text).size());
    if (run.span.row && n > 0) {
      const auto& r = *run.span.row;
      TextRowItem item;
      // The range is half open. With runs of 2 and 3 words, a row on the second gets first_word 2
      // and end_word 5.
      item.first_word = words;
      item.end_word = words + n;
      item.x = finite(r.x) * unit;
      item.y = finite(r.y) * unit;
      item.turn = within(r.rotation, -45, 45) * kRadians;
      item.blur = within(r.blur, 0, 60) * unit;
      item.opacity = within(r.opacity, 0, 1);
      item.align = std::uint8_t(r.align);
      item.blur_edge = std::uint8_t(r.blur_edge);
      w.rows.push_back(item);
    }
    // Counted even when the run has no row, or later rows would point at the wrong words.
    words += n;
  }
  if (a.active) w.active = active_state(*a.active, unit);
  return w;
}

}  // namespace qm_engine::layers
