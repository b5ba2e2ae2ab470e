// The agents' commands of the window: the activity log, the state of the agent link, and the
// `quillmont` command on the person's search path.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result mcp_activity(Context& c);
Result mcp_activity_clear(Context& c);
Result mcp_info(Context& c);
Result cli_status(Context& c);
Result cli_install(Context& c);

namespace cli {

// The tool server beside the running program.
std::filesystem::path tool_program();
// ~/.local/bin/quillmont
std::filesystem::path command_link();

// What the person's login shell finds as `quillmont`: $SHELL (else /bin/zsh) run with the fixed
// arguments "-lic" "command -v quillmont", with no input, for at most `limit`. None when it
// couldn't start, failed or took too long (it is then killed with everything it started).
std::optional<std::string> login_shell_lookup(std::chrono::milliseconds limit);

// The status as the settings screen shows it, checked against `program`.
nlohmann::json status(const std::filesystem::path& link, const std::filesystem::path& program,
                      std::chrono::milliseconds limit);
// Puts the link in place (replacing any symbolic link there); the refusal's text otherwise.
std::optional<std::string> install(const std::filesystem::path& link,
                                   const std::filesystem::path& program);

}  // namespace cli

}  // namespace qm_desktop::commands

#define QM_DESKTOP_AGENT_BODIES                                            \
  {"cli_install", &::qm_desktop::commands::cli_install},                   \
      {"cli_status", &::qm_desktop::commands::cli_status},                 \
      {"mcp_activity", &::qm_desktop::commands::mcp_activity},             \
      {"mcp_activity_clear", &::qm_desktop::commands::mcp_activity_clear}, \
      {"mcp_info", &::qm_desktop::commands::mcp_info},
