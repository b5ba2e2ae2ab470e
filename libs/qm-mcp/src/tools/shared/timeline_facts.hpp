// The groups a timeline's clips name, as edit results report new ones.
#pragma once

#include <string>
#include <vector>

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

}  // namespace qm_mcp::dispatch
