// Making and changing zoom blocks: the range rule, the stored entry and exit times, each
// motion's own blur, the touching blocks of a stepped zoom and one block after a change.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// The shortest time between two steps of a zoom, and between the last step and the end.
inline constexpr Time min_zoom_step = Time::from_ms(300);

// Invalid "a zoom needs a range after 0:00" unless 0 ≤ start < end.
std::optional<edit::CoreError> check_zoom_range(const Range& range);

// Entry and exit seconds as a block stores them: held to 0.05–5 (NaN as 0.05).
float stored_zoom_seconds(float seconds);

// Whether the motion brings motion blur of its own.
bool motion_blur(model::zoom::ZoomMotion motion);

// The blocks `zoom_add` makes, touching end to start in timeline order, each with a fresh id:
// one from the range's start to the first step, then one from each step to the next, the
// last ending at the range's end. Steps must come in time order, 0.3 s apart and 0.3 s before
// the end.
std::expected<std::vector<model::zoom::ZoomBlock>, edit::CoreError> stepped_zoom_blocks(
    const commands::zoom::zoom_add::ZoomAdd& args);

// The block after `zoom_modify`'s values (its id is not looked at).
std::expected<model::zoom::ZoomBlock, edit::CoreError> modified_zoom(
    const model::zoom::ZoomBlock& block, const commands::zoom::zoom_modify::ZoomModify& args);

// Cuts every block that `t` falls in with at least `min_zoom_piece` on both sides: the block
// ends at `t`, and a new block continues it from `t` as a step.
void split_zooms_at(std::span<const model::zoom::ZoomBlock> blocks, Time t, edit::ChangeList& out);

// Moves every block back by the removed time before each of its ends; a block left shorter
// than `min_zoom_piece` is removed.
void shift_zooms_for_removed_time(std::span<const model::zoom::ZoomBlock> blocks,
                                  std::span<const model::zoom::TimeSpan> removed,
                                  edit::ChangeList& out);

void ripple_zooms(std::span<const model::zoom::ZoomBlock> blocks,
                  std::span<const model::zoom::TimeSpan> kept, edit::ChangeList& out);

}  // namespace qm_core::logic
