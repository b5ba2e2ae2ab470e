/*
 * Saves and remembers the open project as the main window closes.
 */
#include "app/window_close.hpp"

#include "launch/launch.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::app {

namespace fs = std::filesystem;

void on_window_close(services::Host& host, const std::string& label, const fs::path& logs) {
  if (label != "main") return;
  // With no path returned, the earlier app.lastProject stays; the launch is settled either way.
  if (auto saved = host.state().save_project())
    host.settings().set_quiet("app.lastProject", saved->string());
  launch::launch_settled(logs);
}

}  // namespace qm_desktop::app
