// The texts the guide tool answers: the standing text without a topic, a part of the agent
// guide with one.
#pragma once

#include <string>
#include <string_view>

namespace qm_mcp::project_tools {

// The short how-to with the list of the guide's parts.
std::string guide_text();
// The guide's answer for a topic (compared in capitals).
std::string guide_topic(std::string_view topic);

}  // namespace qm_mcp::project_tools
