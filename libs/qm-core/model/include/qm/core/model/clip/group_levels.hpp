// Keeping the nested levels of one group's members sensible: levels every member shares at
// the top say nothing and go; members without levels get levels that mirror the live layout
// of their preset. Either works on the clips themselves or on pointers to clips held
// elsewhere, with the same result. Neither fails.
#pragma once

#include <span>

#include "qm/core/model/clip/clip.hpp"

namespace qm_core::model::clip {

// While every clip has a group whose first level is the same one (by id), removes that level
// from all of them.
void strip_shared_group_levels(std::span<Clip> clips);
void strip_shared_group_levels(std::span<Clip* const> clips);

// When no clip has a level yet: one level (a fresh id, "Group", inner) for every container of
// the first layout tree that holds the slots of two or more of the clips, nested as the
// containers nest, given to the grouped clips whose slot it holds.
void group_levels_from_layout(std::span<Clip> clips);
void group_levels_from_layout(std::span<Clip* const> clips);

}  // namespace qm_core::model::clip
