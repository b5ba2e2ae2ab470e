// Moving layers onto a canvas of another shape: the geometry that `project_reformat` refits
// layers with, and the reflow that `project_set_aspect` runs over a project whose aspect changed.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/aspect.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::logic::reformat {

// Pixels on a canvas that is 1080 on its short side.
struct Box {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  bool operator==(const Box&) const = default;
};

// A point p of the old canvas goes to new + (p - old) * scale.
struct Placement {
  float old_left = 0;
  float old_top = 0;
  float new_left = 0;
  float new_top = 0;
  float scale = 1;
  // For a unit shrunk to fit: the margin in px its text boxes keep from the new canvas's sides.
  float inset = 0;
  bool operator==(const Placement&) const = default;
};

// The canvas in px of an aspect (the same rule as `Project::canvas_size`).
std::pair<float, float> canvas_of(const model::project::Aspect& aspect);

// The clip's box in px; for text, narrowed to the estimated width of its longest line.
Box clip_box(const model::clip::Clip& clip, float width, float height);

// The key under which layers move as one: the group's id, else the clip's own.
std::string unit_key(const model::clip::Clip& clip);

// Where a box of the old canvas (old_w x old_h) lands on the new one: by the thirds of the old
// canvas it keeps its left or right margin or its offset from the middle, and shrinks (never
// grows) to fit. With an inset (px, per side of the new canvas's width; the same share of its
// height), a box too large for the canvas inside that margin shrinks into the margin instead.
Placement place_by_thirds(const Box& box, float old_w, float old_h, float new_w, float new_h,
                          float inset = 0);

// The margin of the title-safe area on a canvas of that width, in px: what words keep clear of
// the sides when a layout must shrink to fit a new shape.
float title_safe_inset(float width);

// The changes that refit every visual layer to `aspect` and set it; empty when it is the
// project's own.
edit::ChangeList reformat_changes(const model::project::Project& project,
                                  const model::project::Aspect& aspect,
                                  commands::project::project_reformat::ReformatFit fit);

// Lays out again, in place, a project whose aspect was `old_aspect` before: pinned layers stay
// by their pins, motion paths and text on a path keep their proportions, every other layer
// keeps its pixels and its place by the nearer edge or the centre (a unit that no longer fits
// shrinks as one), so pictures keep their shape and stay in the frame. With a filter only those
// clips move.
void reflow_for_aspect(model::project::Project& project, const model::project::Aspect& old_aspect,
                       const std::optional<std::set<ClipId>>& filter = std::nullopt);

// Clip entries (changed, added, then removed) and a stack entry that take `before` to `after`.
edit::ChangeList changes_between(const model::project::Project& before,
                                 const model::project::Project& after);

}  // namespace qm_core::logic::reformat
