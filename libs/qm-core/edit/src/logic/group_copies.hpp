// Groups put into a project more than once (a saved preset inserted again, a group duplicated)
// and how the layers of two such copies pair up.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::logic {

// What copies of one group share: `copy_of` when set, else the group's own id as text.
std::string group_copy_key(const model::clip::ClipGroup& group);

// The other groups with the copy key of the first clip whose group id is `group`, in order of
// first appearance; empty when there are none or no clip carries the id.
std::vector<GroupId> group_copy_ids(std::span<const model::clip::Clip> clips, const GroupId& group);

// "Track|Kind|content type|part/names": equal for layers that play one role in two copies.
std::string group_layer_key(const model::clip::Clip& clip);

}  // namespace qm_core::logic
