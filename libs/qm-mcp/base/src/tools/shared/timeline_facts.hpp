// The clip ids and groups of a timeline, as edit results report what an edit made.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_mcp::dispatch {

struct GroupName {
  qm_core::GroupId id{};
  std::string name{};
};

// Adds the id text of each clip to a set of strings (a `std::set` or an unordered one).
template <class StringSet>
void extend_with_clip_ids(StringSet& ids, std::span<const qm_core::model::clip::Clip> clips) {
  for (const qm_core::model::clip::Clip& clip : clips) ids.insert(clip.id.to_string());
}

// The id of each (clip id, number) pair as text, in order.
std::vector<std::string> id_texts(std::span<const std::pair<qm_core::ClipId, float>> pairs);

// Every group and group part the clips name, each id once with the first name seen, in the
// clips' order (a group before its parts).
std::vector<GroupName> timeline_groups(const std::vector<qm_core::model::clip::Clip>& clips);

// One {"id", "name"} row per group of `after`, in its order, whose id no group of `before` has
// (a group renamed by the step is not new).
nlohmann::json new_group_rows(std::span<const GroupName> after, std::span<const GroupName> before);

}  // namespace qm_mcp::dispatch
