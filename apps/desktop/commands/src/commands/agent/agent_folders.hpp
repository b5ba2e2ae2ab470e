// The folders the person shares with agents, as the settings list them, and the question put to
// the person in the main window when a tool wants a folder that isn't shared yet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

// The area's bodies reach no service of the program: only the call.
struct AgentFoldersContext : CallArgs {
  static AgentFoldersContext from(Context& c);
};

Result agent_folders_list(AgentFoldersContext& c);
Result agent_folder_add(AgentFoldersContext& c);
Result agent_folder_remove(AgentFoldersContext& c);
Result agent_folder_set_write(AgentFoldersContext& c);
Result agent_folder_answer(AgentFoldersContext& c);

// "~/" and the rest for a folder in the home folder, else the path as text.
std::string folder_display_path(const std::filesystem::path& folder,
                                const std::filesystem::path& home);

// Asks the person (one question at a time, two minutes at most) whether agents may use the
// request's folder; no question when a shared folder already holds it. `agent` names the asking
// agent; `in_app` says the in-app assistant asks.
qm_mcp::FolderAnswer ask_for_folder(services::Host& host, const qm_mcp::GrantRequest& request,
                                    std::string_view agent, bool in_app);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_AGENT_FOLDER_BODIES                                                        \
  {"agent_folder_add",                                                                        \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::agent_folder_add>},           \
      {"agent_folder_answer",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::agent_folder_answer>},    \
      {"agent_folder_remove",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::agent_folder_remove>},    \
      {"agent_folder_set_write",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::agent_folder_set_write>}, \
      {"agent_folders_list",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::agent_folders_list>},
