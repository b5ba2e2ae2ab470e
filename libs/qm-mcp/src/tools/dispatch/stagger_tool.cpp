/*
 * Turns one staggered animation request into a list of keyframe_set commands, one per clip, and
 * hands them to the host as a single batch. The arguments are checked first, then the same keys
 * are copied for each clip with their times moved on by a running offset. The host is not touched
 * until every command has been built, so a key that is refused leaves the project as it was.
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
using qm_core::commands::CommandCall;

namespace {

// A whole number of microseconds that fits a signed 64-bit value; anything else counts as 0.
std::int64_t whole_us(const json* value) {
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    // Tested before is_number_integer, which is also true of unsigned values: 9223372036854775808
    // gives 0 here instead of turning negative.
    const auto u = value->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : 0;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return 0;
}

// Adds without overflow faults: a sum past the 64-bit range wraps as the machine's would.
std::int64_t plus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// The pointer leads into `object` and is good only while that value lives unchanged; null means
// the key is absent.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() ? &*it : nullptr;
}

// The keys with their times moved on by `offset`; a null key becomes one holding only its time.
// A key of another kind stays as it is, for the command's reader to refuse.
json shift_key_times(const json& keys, std::int64_t offset) {
  json out = json::array();
  for (const json& key : keys) {
    if (key.is_null()) {
      out.push_back(json{{"time", offset}});
    } else if (key.is_object()) {
      json copy = key;
      // A key without a time counts as 0 and so lands on the offset itself. With an offset of
      // 200000, times 0 and 500000 become 200000 and 700000.
      copy["time"] = plus(whole_us(member(key, "time")), offset);
      out.push_back(std::move(copy));
    } else {
      out.push_back(key);
    }
  }
  return out;
}

}  // namespace

// The first check also covers arguments that are not an object, so the later lookups can rely on
// one. A stagger that is absent or not a whole number reads as 0, which gives all clips the same
// times.
Answer animate_stagger(ToolHost& host, const json& args) {
  const json* ids = args.is_object() ? member(args, "clip_ids") : nullptr;
  if (!ids || !ids->is_array()) return std::unexpected(std::string("clip_ids is required"));
  const json* property = member(args, "property");
  if (!property) return std::unexpected(std::string("property is required"));
  const json* keys = member(args, "keys");
  if (!keys || !keys->is_array()) return std::unexpected(std::string("keys is required"));
  const std::int64_t stagger = whole_us(member(args, "stagger"));

  std::vector<CommandCall> calls;
  std::int64_t offset = 0;
  for (const json& id : *ids) {
    auto call = CommandCall::from_value(
        json{{"command", "keyframe_set"},
             {"args", {{"clip_ids", json::array({id})},
                       {"property", *property},
                       {"keys", shift_key_times(*keys, offset)}}}});
    // The first command that can't be read ends the call, before anything has reached the host.
    if (!call) return std::unexpected("animate_stagger: " + call.error().message);
    calls.push_back(std::move(*call));
    // Moved on after use, so the first clip keeps the given times: a stagger of 100000 gives three
    // clips the offsets 0, 100000 and 200000.
    offset = plus(offset, stagger);
  }
  auto answer = host.with_project(stagger_batch(std::move(calls)));
  if (!answer) return answer;
  // Reached only when the batch succeeded; a failed one returns above without announcing a change.
  host.project_changed();
  return json_text_result(*answer);
}

json animate_stagger_entry() {
  json properties = json::object();
  properties["clip_ids"] = {{"type", "array"},
                            {"items", {{"type", "string"}}},
                            {"description", "In the order they should move."}};
  properties["property"] = {{"type", "string"}};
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
