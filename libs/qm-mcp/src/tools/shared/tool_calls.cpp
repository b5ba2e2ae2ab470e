/*
 * Passes tool calls and tool listing on through two function pointers that set_door installs.
 * Before that, a call gives an error and the listing is empty.
 */
#include "qm/mcp/tools/tool_calls.hpp"

#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

namespace qm_mcp::dispatch {
namespace {

std::atomic<Answer (*)(ToolHost&, std::string_view, nlohmann::json)> run_door{nullptr};
std::atomic<nlohmann::json (*)()> list_door{nullptr};

}  // namespace

void set_door(Door door) {
  run_door.store(door.run_tool);
  list_door.store(door.tools_list);
}

Answer run_tool(ToolHost& host, std::string_view name, nlohmann::json arguments) {
  // Loaded once into a local, so the pointer tested is the one called.
  if (auto* run = run_door.load()) return run(host, name, std::move(arguments));
  return std::unexpected(std::string(name) + " can't run: the tool server's dispatcher is not in this program");
}

nlohmann::json tools_list() {
  if (auto* list = list_door.load()) return list();
  return nlohmann::json{{"tools", nlohmann::json::array()}};
}

}  // namespace qm_mcp::dispatch
