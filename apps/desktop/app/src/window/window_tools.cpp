#include "window/window_tools.hpp"

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "capture/agent_record.hpp"
#include "capture/scripted.hpp"

namespace qm_desktop::app {

std::expected<nlohmann::json, std::string> AgentRecording::record(
    const std::string& action, const nlohmann::json& args) const {
  return capture::agent_record(*app_, action, args);
}

std::expected<nlohmann::json, std::string> AgentRecording::capture_script(
    const nlohmann::json& script, std::string_view asker) const {
  return capture::run_capture_script(*app_, script, asker);
}

WindowTools window_tools(App& app) {
  return {app,
          app.frames(),
          app.code(),
          app.options().config_dir,
          app.options().projects_folder,
          AgentRecording(app)};
}

AgentSessions agent_sessions(App& app) { return {window_tools(app), app.projects(), app.covers()}; }

}  // namespace qm_desktop::app
