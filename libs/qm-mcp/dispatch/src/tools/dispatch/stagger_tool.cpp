/*
 * Handles one tool that gives several clips the same animation with a growing delay. The handler
 * checks that the main arguments are there, has them turned into a list of edit calls, and runs
 * that list as one batch on the project. The entry function describes the same arguments for the
 * tool list.
 */
#include "tools/dispatch/stagger_tool.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/batch_steps.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// The result points into the given object, so it is valid only as long as that object is; null
// means the key is absent.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() ? &*it : nullptr;
}

}  // namespace

Answer animate_stagger(ToolHost& host, const json& args) {
  // Arguments that are no object leave ids null and are refused on the next line, so the lookups
  // below always work on an object.
  const json* ids = args.is_object() ? member(args, "clip_ids") : nullptr;
  if (!ids || !ids->is_array()) return std::unexpected(std::string("clip_ids is required"));
  const json* property = member(args, "property");
  if (!property) return std::unexpected(std::string("property is required"));
  const json* keys = member(args, "keys");
  if (!keys || !keys->is_array()) return std::unexpected(std::string("keys is required"));
  auto calls = stagger_calls(args);
  if (!calls) return std::unexpected(std::move(calls.error()));
  auto answer = host.with_project(stagger_batch(std::move(*calls)));
  if (!answer) return answer;
  // Reached only when the batch succeeded, so a failed one announces no change.
  host.project_changed();
  return json_text_result(*answer);
}

json animate_stagger_entry() {
  json properties = json::object();
  properties["clip_ids"] = {{"type", "array"},
                            {"items", {{"type", "string"}}},
                            {"description", "In the order they should move."}};
  properties["property"] = {{"type", "string"}};
  // With keys at 0 and 500000 and a stagger of 100000, the second clip's keys fall at 100000 and
  // 600000, the third's at 200000 and 700000.
  properties["keys"] = {
      {"type", "array"},
      {"items", {{"type", "object"}}},
      {"description",
       "[{time, value, easing}] for the FIRST clip; times are microseconds from each clip's "
       "start."}};
  properties["stagger"] = {{"type", "integer"}, {"description", "Microseconds between clips."}};
  return tools::tool_entry(
      "animate_stagger",
      "Animates one property on several clips with the same keys, each clip starting `stagger` "
      "later than the one before (cascades, grids, lists). One undo step.",
      json{{"type", "object"},
           {"properties", std::move(properties)},
           {"required", json::array({"clip_ids", "property", "keys", "stagger"})}});
}

}  // namespace qm_mcp::dispatch
