// A tool as tools/list shows it: its name, what it does and the JSON Schema of its arguments.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace qm_mcp::tools {

inline nlohmann::json tool_entry(std::string name, std::string description,
                                 nlohmann::json input_schema) {
  nlohmann::json e = nlohmann::json::object();
  e["name"] = std::move(name);
  e["description"] = std::move(description);
  e["inputSchema"] = std::move(input_schema);
  return e;
}

}  // namespace qm_mcp::tools
