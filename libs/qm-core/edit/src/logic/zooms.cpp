/*
 * Builds and edits zoom blocks without touching the timeline itself. Making or modifying a zoom
 * returns new blocks, or an error when a range, step or value is refused. Splitting and shifting
 * take the present blocks and append changes to a list, leaving it to the caller to apply them.
 * Both kinds of removed-time edits go through one calculation, which moves the two ends of a block
 * separately.
 */
#include "logic/zooms.hpp"

#include <algorithm>
#include <utility>

#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using edit::CoreError;
using model::zoom::ZoomBlock;
using model::zoom::ZoomMotion;

std::optional<CoreError> check_zoom_range(const Range& range) {
  if (range.start.us < 0 || range.end <= range.start)
    return CoreError::invalid("a zoom needs a range after 0:00");
  return std::nullopt;
}

float stored_zoom_seconds(float seconds) {
  // Written so that NaN takes the lower bound rather than passing through.
  if (!(seconds >= 0.05f)) return 0.05f;
  return std::min(seconds, 5.0f);
}

bool motion_blur(ZoomMotion motion) {
  switch (motion) {
    case ZoomMotion::cinematic:
    case ZoomMotion::snap:
    case ZoomMotion::whip:
      return true;
    case ZoomMotion::smooth:
    case ZoomMotion::slide:
    case ZoomMotion::basic:
    case ZoomMotion::cut:
      return false;
  }
  // Reached only by a value that no case names.
  return false;
}

namespace {

std::optional<float> stored(const std::optional<float>& seconds) {
  if (!seconds) return std::nullopt;
  return stored_zoom_seconds(*seconds);
}

ZoomBlock new_block(Time start, Time end) {
  ZoomBlock b;
  b.id = ZoomId::random();
  b.range = {start, end};
  b.manual = true;
  return b;
}

}  // namespace

std::expected<std::vector<ZoomBlock>, CoreError> stepped_zoom_blocks(
    const commands::zoom::zoom_add::ZoomAdd& args) {
  if (auto e = check_zoom_range(args.range)) return std::unexpected(std::move(*e));
  if (auto e = model::zoom::check_zoom_values(args.strength, args.target_x, args.target_y))
    return std::unexpected(std::move(*e));

  // Holds the start, each step and the end, so two steps make four cuts and three blocks.
  std::vector<Time> cuts{args.range.start};
  // Each step is measured from the cut before it: in a zoom of 0–2 s the first step can be at 0.3
  // s at the earliest and the last at 1.7 s at the latest.
  for (const auto& step : args.steps) {
    // Held at the limits so that steps near the ends of time compare without wrapping.
    if (step.at < time::saturating_add(cuts.back(), min_zoom_step) ||
        step.at > time::saturating_sub(args.range.end, min_zoom_step))
      return std::unexpected(
          CoreError::invalid("steps must be in order inside the zoom, at least 0.3 s apart"));
    if (auto e = model::zoom::check_zoom_values(step.strength.value_or(args.strength),
                                                step.target_x, step.target_y))
      return std::unexpected(std::move(*e));
    cuts.push_back(step.at);
  }
  cuts.push_back(args.range.end);

  std::vector<ZoomBlock> blocks;
  blocks.reserve(cuts.size() - 1);
  ZoomBlock first = new_block(cuts[0], cuts[1]);
  first.target_x = args.target_x;
  first.target_y = args.target_y;
  first.strength = args.strength;
  first.follow_cursor = args.follow_cursor;
  first.motion = args.motion;
  first.entry = stored(args.entry);
  blocks.push_back(std::move(first));
  // Block k + 1 belongs to step k and runs from that step's cut to the next. The cursor setting
  // and the entry time go to the first block only.
  for (std::size_t k = 0; k < args.steps.size(); ++k) {
    const auto& step = args.steps[k];
    ZoomBlock b = new_block(cuts[k + 1], cuts[k + 2]);
    b.target_x = step.target_x;
    b.target_y = step.target_y;
    // A step without a strength keeps that of the block before it, not that of the whole zoom: 2,
    // then 3, then none gives 2, 3, 3.
    b.strength = step.strength.value_or(blocks.back().strength);
    b.motion = step.motion.value_or(ZoomMotion::slide);
    blocks.push_back(std::move(b));
  }
  // Without steps the first block is also the last and gets both the entry and the exit.
  blocks.back().exit = stored(args.exit);
  return blocks;
}

std::expected<ZoomBlock, CoreError> modified_zoom(
    const ZoomBlock& block, const commands::zoom::zoom_modify::ZoomModify& args) {
  // Changes are made to a copy, so an error leaves the caller's block as it was.
  ZoomBlock z = block;
  if (args.range) {
    if (auto e = check_zoom_range(*args.range)) return std::unexpected(std::move(*e));
    z.range = *args.range;
  }
  if (args.strength) z.strength = *args.strength;
  if (args.target_x) z.target_x = *args.target_x;
  if (args.target_y) z.target_y = *args.target_y;
  if (args.follow_cursor) z.follow_cursor = *args.follow_cursor;
  if (args.motion) z.motion = *args.motion;

  // Zero (or less) goes back to the motion's own time.
  const auto seconds = [](std::optional<float>& slot, const std::optional<float>& given) {
    if (!given) return;
    if (*given > 0)
      slot = stored_zoom_seconds(*given);
    else
      slot.reset();
  };
  seconds(z.entry, args.entry);
  seconds(z.exit, args.exit);

  // A motion named without a curve in brings its own curve in.
  if (args.entry_easing)
    z.entry_easing = args.entry_easing;
  else if (args.motion)
    z.entry_easing.reset();
  if (args.exit_easing) z.exit_easing = args.exit_easing;
  // Comes after the exit curve is set, so a link given together with a curve clears that curve.
  if (args.link_exit) z.exit_easing.reset();

  // A blur equal to the motion's own is not stored; a new motion without one brings its own.
  if (args.blur) {
    // `z.motion` is already the new motion here. Asking for blur with `snap` stores nothing, while
    // asking for none stores false.
    if (*args.blur == motion_blur(z.motion))
      z.blur.reset();
    else
      z.blur = args.blur;
  } else if (args.motion && *args.motion != block.motion) {
    // Naming the motion that the block already has keeps its stored blur.
    z.blur.reset();
  }

  // Checked once all values are merged, so kept and changed ones are tested together.
  if (auto e = model::zoom::check_zoom_values(z.strength, z.target_x, z.target_y))
    return std::unexpected(std::move(*e));
  return z;
}

void split_zooms_at(std::span<const model::zoom::ZoomBlock> blocks, Time t, edit::ChangeList& out) {
  for (const model::zoom::ZoomBlock& z : blocks) {
    const std::int64_t a = z.range.start.us, b = z.range.end.us;
    // A time outside the block makes one of the differences negative, so blocks that `t` misses
    // are passed over here too.
    if (t.us - a < model::zoom::min_zoom_piece.us || b - t.us < model::zoom::min_zoom_piece.us)
      continue;
    model::zoom::ZoomBlock first = z;
    first.range.end = t;
    out.push_back(edit::change::ZoomChanged{z, std::move(first)});
    model::zoom::ZoomBlock second = z;
    second.id = ZoomId::random();
    second.range = {t, z.range.end};
    // The second piece goes on from the first, so it drops the entry time and curve and takes
    // `slide`, the motion a step has by default.
    second.entry.reset();
    second.entry_easing.reset();
    second.motion = model::zoom::ZoomMotion::slide;
    out.push_back(edit::change::ZoomAdded{std::move(second)});
  }
}

namespace {

// Adds up the part of each removed span that lies before `x`. For a span of 2–4 s, 1 s gives 0, 3
// s gives 1 s and 5 s gives 2 s. Spans must not overlap, or the shared time is counted twice.
std::int64_t removed_before(std::int64_t x, std::span<const model::zoom::TimeSpan> removed) {
  std::int64_t sum = 0;
  for (const model::zoom::TimeSpan& r : removed)
    sum += std::min(std::max<std::int64_t>(x - r.start.us, 0), r.length.us);
  return sum;
}

}  // namespace

void shift_zooms_for_removed_time(std::span<const model::zoom::ZoomBlock> blocks,
                                  std::span<const model::zoom::TimeSpan> removed,
                                  edit::ChangeList& out) {
  for (const model::zoom::ZoomBlock& z : blocks) {
    // The ends move separately, so time removed inside a block shortens it: with 2–4 s removed, a
    // block of 1–6 s becomes 1–4 s, and one of 2.5–3.5 s shrinks to nothing at 2 s and is removed.
    const std::int64_t da = removed_before(z.range.start.us, removed);
    const std::int64_t db = removed_before(z.range.end.us, removed);
    const Time a{z.range.start.us - da}, b{z.range.end.us - db};
    if (b.us - a.us < model::zoom::min_zoom_piece.us) {
      out.push_back(edit::change::ZoomRemoved{z});
    } else if (da != 0 || db != 0) {
      model::zoom::ZoomBlock moved = z;
      moved.range = {a, b};
      out.push_back(edit::change::ZoomChanged{z, std::move(moved)});
    }
  }
}

void ripple_zooms(std::span<const model::zoom::ZoomBlock> blocks,
                  std::span<const model::zoom::TimeSpan> kept, edit::ChangeList& out) {
  // The shift works on removed time, so the kept spans are turned into the gaps between them
  // first.
  const std::vector<model::zoom::TimeSpan> removed = model::zoom::removed_time_between(kept);
  shift_zooms_for_removed_time(blocks, removed, out);
}

}  // namespace qm_core::logic
