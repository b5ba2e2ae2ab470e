// One JSON value as one line of a line-based peer protocol.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm_mcp::server {

// Compact text, members in byte order of their keys, invalid UTF-8 replaced, then "\n". Never
// throws, whatever bytes the value's strings hold.
std::string json_line(const nlohmann::json& value);

// {"content": [{"text": text, "type": "text"}], "isError": true}
nlohmann::json error_tool_result(std::string_view text);

}  // namespace qm_mcp::server
