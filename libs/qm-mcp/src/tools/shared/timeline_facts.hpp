// The groups a timeline's clips name, as edit results report new ones.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_mcp::dispatch {

struct GroupName {
  qm_core::GroupId id{};
  std::string name{};
};

// Every group and group part the clips name, each id once with the first name seen, in the
// clips' order (a group before its parts).
std::vector<GroupName> timeline_groups(const std::vector<qm_core::model::clip::Clip>& clips);

// One {"id", "name"} row per group of `after`, in its order, whose id no group of `before` has
// (a group renamed by the step is not new).
nlohmann::json new_group_rows(std::span<const GroupName> after, std::span<const GroupName> before);

}  // namespace qm_mcp::dispatch
