/*
 * Adds, modifies, splits and deletes zoom blocks on the timeline. Each `run` reads the project and
 * answers with a change list; adding and modifying leave the values to the zoom logic and wrap its
 * result, while splitting and deleting work on the stored blocks directly. An error returns no
 * list at all, so a command takes effect whole or not at all.
 */
#include "commands/body.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "logic/zooms.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"

namespace qm_core::commands::zoom {

using edit::CoreError;

namespace zoom_add {

Result run(const Project&, const ZoomAdd& args) {
  auto blocks = logic::stepped_zoom_blocks(args);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  std::vector<edit::Change> list;
  list.reserve(blocks->size());
  for (auto& b : *blocks) list.emplace_back(edit::change::ZoomAdded{std::move(b)});
  return list;
}

}  // namespace zoom_add

namespace zoom_modify {

Result run(const Project& project, const ZoomModify& args) {
  const model::zoom::ZoomBlock* block = project.timeline.find_zoom(args.zoom_id);
  if (!block) return std::unexpected(edit::CoreError::not_found("zoom", args.zoom_id));
  auto after = logic::modified_zoom(*block, args);
  if (!after) return std::unexpected(std::move(after.error()));
  std::vector<edit::Change> list;
  // Carries the block as it was beside the new one, which gives undo the value to put back.
  list.emplace_back(edit::change::ZoomChanged{*block, std::move(*after)});
  return list;
}

}  // namespace zoom_modify

namespace zoom_split {

Result run(const Project& project, const ZoomSplit& args) {
  const auto& zooms = project.timeline.zooms;
  const auto it = std::ranges::find(zooms, args.zoom_id, &model::zoom::ZoomBlock::id);
  if (it == zooms.end()) return std::unexpected(CoreError::invalid("no zoom with that id"));
  const model::zoom::ZoomBlock& block = *it;
  const __int128 start = block.range.start.us;
  const __int128 end = block.range.end.us;
  // Wide arithmetic: blocks near the ends of the time line must not wrap.
  const __int128 s = args.at ? __int128{args.at->us} : (start + end) / 2;
  constexpr __int128 side = 300'000;
  // Exactly 0.3 s on a side is enough. A time outside the zoom makes one side negative and is
  // refused here too, and a zoom shorter than 0.6 s can't be split at all.
  if (end - s < side || s - start < side)
    return std::unexpected(
        CoreError::invalid("a step needs at least 0.3 s of the zoom on each side"));
  // By default the step zooms in 0.5 further, up to 4: 2.0 gives 2.5, and 3.8 gives 4.0.
  const float strength = args.strength ? *args.strength : std::min(block.strength + 0.5f, 4.0f);
  const float tx = args.target_x ? *args.target_x : block.target_x;
  const float ty = args.target_y ? *args.target_y : block.target_y;
  if (auto bad = model::zoom::check_zoom_values(strength, tx, ty)) return std::unexpected(*bad);

  // The cast can't lose anything, since the check above put the time between the block's own
  // 64-bit ends.
  const Time at = Time::from_us(static_cast<std::int64_t>(s));
  // The first part keeps the id and every setting but its end.
  model::zoom::ZoomBlock first = block;
  first.range.end = at;
  // The step starts where the first part ends, leaving no gap. It takes over the block's exit and
  // blur but no entry, holds its target instead of following the cursor, and slides unless told
  // otherwise.
  model::zoom::ZoomBlock step{
      .id = ZoomId::random(),
      .range = {at, block.range.end},
      .target_x = tx,
      .target_y = ty,
      .strength = strength,
      .follow_cursor = false,
      .motion = args.motion.value_or(model::zoom::ZoomMotion::slide),
      .manual = true,
      .entry = std::nullopt,
      .exit = block.exit,
      .entry_easing = std::nullopt,
      .exit_easing = block.exit_easing,
      .blur = block.blur,
  };
  edit::ChangeList list;
  list.emplace_back(edit::change::ZoomChanged{block, std::move(first)});
  list.emplace_back(edit::change::ZoomAdded{std::move(step)});
  return list;
}

}  // namespace zoom_split

namespace zoom_delete {

Result run(const Project& project, const ZoomDelete& args) {
  if (args.zoom_ids.empty())
    return std::unexpected(CoreError::invalid("zoom_ids must list at least one item"));
  const auto& zooms = project.timeline.zooms;
  edit::ChangeList list;
  // For the ids a, b, a the third finds an equal one before it and is skipped.
  for (auto at = args.zoom_ids.begin(); at != args.zoom_ids.end(); ++at) {
    const ZoomId& id = *at;
    // An id named twice is removed once, so undo gives back one block.
    if (std::find(args.zoom_ids.begin(), at, id) != at) continue;
    const auto it = std::ranges::find(zooms, id, &model::zoom::ZoomBlock::id);
    // One unknown id refuses the whole command, including the removals already listed.
    if (it == zooms.end()) return std::unexpected(CoreError::not_found("zoom", id));
    list.emplace_back(edit::change::ZoomRemoved{*it});
  }
  return list;
}

}  // namespace zoom_delete

}  // namespace qm_core::commands::zoom
