// The texts the guide tool answers. The guide itself is not part of this build; until it is,
// the tool names its parts and says so.
#pragma once

#include <string>
#include <string_view>

namespace qm_mcp::project_tools {

// The opening text with the list of parts.
std::string guide_text();
// One part by topic (compared in capitals), "LIST" for the list of parts.
std::string guide_topic(std::string_view topic);

}  // namespace qm_mcp::project_tools
