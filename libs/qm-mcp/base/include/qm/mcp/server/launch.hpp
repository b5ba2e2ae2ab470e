// What the program becomes, from its own name and its arguments: the command line, the assistant
// test harness, or the tool server in one of its tool modes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::server {

// `usage`: asked for help ("--help" or "-h" alone): print `usage_text()` and stop, without
// reading standard input. `refused`: arguments it can't serve under (`error` says why).
enum class Role { server, command_line, assistant_test, usage, refused };

struct Launch {
  Role role = Role::server;
  std::vector<std::string> role_arguments;  // what the command line or the harness is given
  std::string tool_mode = "common";         // the server's: "all", "lite", "code" or "common"
  std::string error{};                      // Role::refused
  bool operator==(const Launch&) const = default;
};

// `arguments` as the program got them, argument 0 (its path) first.
Launch choose_launch(std::span<const std::string> arguments);

// The instructions text that "initialize" hands to the agent in `tool_mode`.
std::string_view instructions_for(std::string_view tool_mode);

// How to start the program: its modes, the command line and the environment it reads.
std::string_view usage_text();

// QM_MCP_OFFLINE is present, with any value (the empty one too): never use the agent link.
bool offline_requested();

}  // namespace qm_mcp::server
