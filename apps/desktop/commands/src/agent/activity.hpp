// What the window hears of an agent's work: one "agent:activity" event as a call starts and one
// as it ends, with the clips it added or changed; one alone for a call refused before it ran.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::agent {

struct AgentActivity {
  std::string who;    // "outside": an agent on the link; "assistant": the in-app assistant
  std::string step;   // one line on the call; empty when the connection ended
  // "start"; then "done", "failed" (it ran and failed) or "finished" (the agent is done, or
  // its work left the window); "refused" alone for a call that never ran
  std::string phase;
  std::vector<std::string> touched;  // clips the call added or changed; empty at "start"
  std::string name;   // the agent's name; empty for the assistant
  std::string tool;   // empty when the connection ended
  std::uint64_t call = 0;  // the call's number on its connection; 0 when none
};

// The event's payload, its fields in the order above.
nlohmann::json to_json(const AgentActivity& activity);

// Sends "agent:activity"; a failure to send is ignored.
void emit_agent_activity(services::Host& host, const AgentActivity& activity);

// The part of a connection's label before " (agent session"; the whole label without it.
std::string agent_base_name(std::string_view label);

// The sorted, distinct clip ids a tool result names under "change.clips", "added_clip_ids" and
// "changed_clip_ids" of its first text (read as JSON); none when that isn't JSON.
std::vector<std::string> touched_clip_ids(const nlohmann::json& result);

// 2 for exports, 1 for tools that look at frames and previews, 0 for the rest.
std::uint8_t activity_code(std::string_view tool);

}  // namespace qm_desktop::agent
