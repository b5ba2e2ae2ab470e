// What the revision tools share beyond the public store.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "qm/mcp/tools/revision.hpp"

namespace qm_mcp::revision {

std::optional<std::pair<Project, std::string>> newest_checkpoint();

}  // namespace qm_mcp::revision
