// The one entry of the card solver: the group layout settings copied onto the tree, every
// block solved, and the boxes, text sizes and marks written into the layers.
#pragma once

#include <span>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/flex/flex.hpp"

namespace qm_core::flex {

// Finds, for each group or part with a layout, the tree node holding exactly its layers
// (making one when they share a node with others) and gives it the settings; ids in `skip`
// are left out.
void apply_group_layouts(std::span<const model::clip::Clip> clips, model::flex::FlexLayout& layout,
                         std::span<const GroupId> skip, float canvas_w, float canvas_h);
void apply_group_layout(model::flex::FlexNode& node, const model::clip::GroupLayout& settings);

// Lays the layers of `clips` out by `layout` on a canvas of W × H px; the layout takes the
// group settings in place, and keeping it is the caller's choice.
void apply_clip_layouts(std::span<model::clip::Clip> clips, model::flex::FlexLayout& layout,
                        std::span<const GroupId> skip, float canvas_w, float canvas_h);

}  // namespace qm_core::flex
