// The arguments of version_go_back: which project packages start ticked for a copy.
#pragma once

#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"

namespace qm_mcp::project_tools {

struct VersionGoBack {
  std::vector<std::string> keep_copies{};
  bool operator==(const VersionGoBack&) const = default;
};

const qm_core::rec::RecordDesc& describe(const VersionGoBack*);

}  // namespace qm_mcp::project_tools
