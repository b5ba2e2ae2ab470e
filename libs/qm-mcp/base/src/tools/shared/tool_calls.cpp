/*
 * Forwards tool calls and tool-list questions to functions registered at run time, so callers here
 * don't depend on the dispatcher itself. Each door is an atomic pointer that starts null, and its
 * reader has an answer for a door not yet set. Schemas are kept for the life of the process once
 * looked up, so the doors must be set before the first schema lookup.
 */
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_list_entry.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace qm_mcp::dispatch {
namespace {

std::atomic<Answer (*)(ToolHost&, std::string_view, nlohmann::json)> run_door{nullptr};
std::atomic<nlohmann::json (*)()> list_door{nullptr};
std::atomic<nlohmann::json (*)(std::string_view)> entry_door{nullptr};

}  // namespace

void set_door(Door door) {
  run_door.store(door.run_tool);
  list_door.store(door.tools_list);
}

void set_entry_door(nlohmann::json (*entry)(std::string_view name)) { entry_door.store(entry); }

Answer run_tool(ToolHost& host, std::string_view name, nlohmann::json arguments) {
  if (auto* run = run_door.load()) return run(host, name, std::move(arguments));
  return std::unexpected(std::string(name) +
                         " can't run: the tool server's dispatcher is not in this program");
}

nlohmann::json tools_list() {
  if (auto* list = list_door.load()) return list();
  return nlohmann::json{{"tools", nlohmann::json::array()}};
}

nlohmann::json tools_list_entry(std::string_view name) {
  if (auto* entry = entry_door.load()) return entry(name);
  // With no entry door the whole list is built and searched; it is a local copy, so the match can
  // be moved out.
  nlohmann::json list = tools_list();
  for (nlohmann::json& tool : list["tools"])
    if (tool.is_object() && tool.value("name", "") == name) return std::move(tool);
  return nullptr;
}

const nlohmann::json& tool_input_schema(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, nlohmann::json, std::less<>> schemas;
  {
    const std::lock_guard hold(lock);
    if (auto it = schemas.find(name); it != schemas.end()) return it->second;
  }
  // Fetched without the lock, so two threads may both fetch one schema: emplace then keeps the
  // first. Map nodes don't move, so references handed out stay valid.
  const nlohmann::json entry = tools_list_entry(name);
  nlohmann::json schema =
      entry.is_object() ? entry.value("inputSchema", nlohmann::json()) : nullptr;
  const std::lock_guard hold(lock);
  return schemas.emplace(std::string(name), std::move(schema)).first->second;
}

}  // namespace qm_mcp::dispatch
