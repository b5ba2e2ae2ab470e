#include "app/window_close.hpp"

#include "app/app.hpp"
#include "launch/launch.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::app {

namespace fs = std::filesystem;

void on_window_close(App& app, const std::string& label, const fs::path& logs) {
  if (label != "main") return;
  if (auto saved = app.state().save_project())
    app.settings().set_quiet("app.lastProject", saved->string());
  launch::launch_settled(logs);
}

}  // namespace qm_desktop::app
