// What the tools run on the window's project reach of the program, and what agent sessions reach
// besides: each service by its own face, so the hosts over the window never hold the whole
// program. The window's one recording session belongs to the program as a whole: the tools reach
// it through `AgentRecording`, which only the program makes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::projects {
class ProjectRegistry;
}
namespace qm_desktop::services {
class Host;
}
namespace qm_desktop::exports {
class KeptRenderer;
}
namespace qm_desktop::code {
class CodeWorker;
}
namespace qm_desktop::library {
class Covers;
}

namespace qm_desktop::app {

class App;

// The window's one recording session, as agents and scripted captures drive it.
class AgentRecording {
 public:
  explicit AgentRecording(App& app) : app_(&app) {}
  // "start", "stop", "pause", "resume", "status" or "sources" with the tool's arguments.
  std::expected<nlohmann::json, std::string> record(const std::string& action,
                                                    const nlohmann::json& args) const;
  // A checked capture script for the agent labelled `asker`, run to its end.
  std::expected<nlohmann::json, std::string> capture_script(const nlohmann::json& script,
                                                            std::string_view asker) const;

 private:
  App* app_;
};

struct WindowTools {
  services::Host& host;
  // The renderers of the frames a tool measures, kept between calls.
  exports::KeptRenderer& frames;
  // The code layers' render worker: a frame drawn for a tool waits for their pages.
  code::CodeWorker& code;
  // The folders that tell this program's update service apart from an earlier one's.
  const std::filesystem::path& config_dir;
  const std::filesystem::path& projects_folder;
  AgentRecording recording;
};

WindowTools window_tools(App& app);

struct AgentSessions {
  WindowTools window;
  // The one registry of which session holds which project.
  qm_mcp::projects::ProjectRegistry& projects;
  // A package a session saved outside the window: its cover in the library follows.
  library::Covers& covers;
};

AgentSessions agent_sessions(App& app);

}  // namespace qm_desktop::app
