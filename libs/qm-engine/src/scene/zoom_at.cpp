/*
 * Finds the zoom block that governs a time and works out the window it shows. Blocks are sorted by
 * start, one is picked, and its full window is blended with the bounds, or with the previous
 * block's window when the two are chained. Bad numbers are replaced before use, and nothing is
 * kept between calls.
 */
#include "scene/zoom_at.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm_engine::scene {

namespace zoom = qm_core::model::zoom;
namespace easing = qm_core::model::animation::easing;
using qm_core::model::animation::Easing;
using zoom::ZoomMotion;

namespace {

constexpr std::int64_t kChainGap = 100'000;

// The curve a motion moves along when the block names none.
Easing own_easing(ZoomMotion motion) {
  switch (motion) {
    case ZoomMotion::snap: return easing::BackOut{};
    case ZoomMotion::whip: return easing::ExpoInOut{};
    case ZoomMotion::basic: return easing::Linear{};
    case ZoomMotion::cinematic:
    case ZoomMotion::smooth:
    case ZoomMotion::slide:
    case ZoomMotion::cut: break;
  }
  return easing::EaseInOut{};
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// At strength 2 in unit bounds the window is 0.5 wide; a target x of 0.9 asks for a left edge of
// 0.65, which is clamped to 0.5. Strength stays at 1 or more so the window fits and the clamp
// limits keep their order.
ZoomRect full_window(const zoom::ZoomBlock& b, std::optional<std::array<float, 2>> cursor,
                     const ZoomRect& bounds) {
  const float s = std::clamp(finite_or(b.strength, 1), 1.0f, 4.0f);
  const float w = bounds[2] / s, h = bounds[3] / s;
  float cx = finite_or(b.target_x, 0.5f), cy = finite_or(b.target_y, 0.5f);
  if (b.follow_cursor && cursor && std::isfinite((*cursor)[0]) && std::isfinite((*cursor)[1])) {
    cx = (*cursor)[0];
    cy = (*cursor)[1];
  }
  const float x = std::clamp(cx - w / 2, bounds[0], bounds[0] + bounds[2] - w);
  const float y = std::clamp(cy - h / 2, bounds[1], bounds[1] + bounds[3] - h);
  return {x, y, w, h};
}

ZoomRect mix(const ZoomRect& from, const ZoomRect& to, float a) {
  ZoomRect out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = from[i] + (to[i] - from[i]) * a;
  return out;
}

// A block's time to move in or out, in µs, at most half its length.
std::int64_t move_us(const zoom::ZoomBlock& b, std::optional<float> given) {
  if (b.motion == ZoomMotion::cut) return 0;
  const float seconds = given && std::isfinite(*given) ? std::max(*given, 0.0f) : own_zoom_seconds(b.motion);
  // The cap at half the length keeps entry and exit from overlapping: a 1 s block with a 0.6 s
  // move gets 0.5 s.
  const std::int64_t length = std::max<std::int64_t>(b.range.end.us - b.range.start.us, 0);
  return std::min<std::int64_t>(std::llround(double(seconds) * 1e6), length / 2);
}

// The gap may be negative, so blocks that overlap slightly also chain. Blocks that start together
// do not.
bool chained(const zoom::ZoomBlock& first, const zoom::ZoomBlock& next) {
  const std::int64_t gap = next.range.start.us - first.range.end.us;
  return gap >= -kChainGap && gap <= kChainGap && next.range.start > first.range.start;
}

}  // namespace

float own_zoom_seconds(ZoomMotion motion) {
  switch (motion) {
    case ZoomMotion::cinematic: return 1.0f;
    case ZoomMotion::snap: return 0.35f;
    case ZoomMotion::whip: return 0.5f;
    case ZoomMotion::cut: return 0.0f;
    case ZoomMotion::smooth:
    case ZoomMotion::slide:
    case ZoomMotion::basic: break;
  }
  return 0.6f;
}

ZoomRect zoom_at(std::span<const zoom::ZoomBlock> blocks, qm_core::Time time,
                 std::optional<std::array<float, 2>> cursor, ZoomRect bounds) {
  std::vector<const zoom::ZoomBlock*> sorted;
  for (const auto& b : blocks)
    if (b.range.end > b.range.start) sorted.push_back(&b);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->range.start < b->range.start; });

  // The block in force: the latest-starting one running at the time, else one whose chained
  // successor has not started yet (the camera holds across the gap).
  std::size_t at = sorted.size();
  // The loop runs on after a match so that a later start replaces an earlier one; on equal starts
  // the later block in the input wins.
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i]->range.start <= time && time < sorted[i]->range.end) at = i;
  if (at == sorted.size()) {
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
      if (sorted[i]->range.end <= time && time < sorted[i + 1]->range.start &&
          chained(*sorted[i], *sorted[i + 1]))
        return full_window(*sorted[i], cursor, bounds);
    return bounds;
  }
  const zoom::ZoomBlock& b = *sorted[at];
  const ZoomRect full = full_window(b, cursor, bounds);
  const zoom::ZoomBlock* before = at > 0 && chained(*sorted[at - 1], b) ? sorted[at - 1] : nullptr;
  const bool goes_on = at + 1 < sorted.size() && chained(b, *sorted[at + 1]);

  const Easing in = b.entry_easing.value_or(own_easing(b.motion));
  // Without its own curve the exit reuses the entry's, including one the block names, rather than
  // the motion's default.
  const Easing out = b.exit_easing.value_or(in);
  const std::int64_t entry = move_us(b, b.entry), exit = move_us(b, b.exit);
  const std::int64_t into = time.us - b.range.start.us, left = b.range.end.us - time.us;
  // Here into is at least 0, so entry is above 0 and the division is defined. A cut has entry 0
  // and skips the move.
  if (into < entry) {
    const ZoomRect from = before ? full_window(*before, cursor, bounds) : bounds;
    return mix(from, full, in.apply(float(double(into) / double(entry))));
  }
  // A chained successor does the moving itself, so this block holds its window to the end. With
  // exit 600,000 and left 150,000 the move out is at 0.75 before easing.
  if (!goes_on && left <= exit && exit > 0)
    return mix(full, bounds, out.apply(float(double(exit - left) / double(exit))));
  return full;
}

}  // namespace qm_engine::scene
