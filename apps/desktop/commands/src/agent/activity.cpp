/*
 * Turns what is known of an agent's call into the window's event. Clip ids are dug out of the
 * tool's reply, the fields become a JSON object, and the host sends it; the remaining helpers
 * shorten a connection's label and grade a tool by kind.
 */
#include "agent/activity.hpp"

#include <algorithm>

#include "qm/mcp/tools/tool_row.hpp"
#include "services/host.hpp"

namespace qm_desktop::agent {

using nlohmann::json;

json to_json(const AgentActivity& a) {
  json out = json::object();
  out["who"] = a.who;
  out["step"] = a.step;
  out["phase"] = a.phase;
  out["touched"] = a.touched;
  out["name"] = a.name;
  out["tool"] = a.tool;
  // Number 0 means no call, so the member is left out rather than sent as 0.
  if (a.call) out["call"] = a.call;
  return out;
}

void emit_agent_activity(services::Host& host, const AgentActivity& activity) {
  try {
    host.emit("agent:activity", to_json(activity));
  } catch (...) {  // NOLINT(bugprone-empty-catch): the window may be gone; the call goes on
  }
}

std::string agent_base_name(std::string_view label) {
  const auto at = label.find(" (agent session");
  return std::string(at == std::string_view::npos ? label : label.substr(0, at));
}

std::vector<std::string> touched_clip_ids(const json& result) {
  std::vector<std::string> ids;
  static const json::json_pointer text_at("/content/0/text");
  if (!result.is_object() || !result.contains(text_at) || !result.at(text_at).is_string())
    return ids;
  const json answer = json::parse(result.at(text_at).get<std::string>(), nullptr, false);
  if (answer.is_discarded()) return ids;
  for (const char* where : {"/change/clips", "/added_clip_ids", "/changed_clip_ids"}) {
    const json::json_pointer at(where);
    if (!answer.is_object() || !answer.contains(at)) continue;
    const json& list = answer.at(at);
    if (!list.is_array()) continue;
    for (const auto& id : list)
      if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  // unique() drops only neighbouring equals, so sorting must come first: b, a, b becomes a, b, b
  // and then a, b.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::uint8_t activity_code(std::string_view tool) {
  const qm_mcp::dispatch::ToolRow* row = qm_mcp::dispatch::tool_row(tool);
  // A tool without a row counts as an editing one.
  return static_cast<std::uint8_t>(row ? row->activity : qm_mcp::dispatch::Activity::edits);
}

}  // namespace qm_desktop::agent
