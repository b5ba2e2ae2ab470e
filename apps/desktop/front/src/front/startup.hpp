// The start of the program once the window system is up: settings loaded and applied, the asset
// scope opened for the program's own folders, the last project reopened (unless this launch
// starts safe); what closing the main window does is app/window_close.hpp.
#pragma once

#include <filesystem>
#include <string>

#include "app/window_close.hpp"
#include "commands/updates/registry.hpp"

namespace qm_desktop::app {
class App;
}  // namespace qm_desktop::app

namespace qm_desktop::front {

struct StartupFolders {
  std::filesystem::path logs;  // the launch markers
};

void setup_app(app::App& app, bool safe_start);

// The windows the program opens by itself: "main" on the projects library. Under automation
// the WebDriver session makes that window's view itself.
void open_start_windows(app::App& app, bool automation);

// Applies "general.onLaunch": "last-project" reopens "app.lastProject" when its package still
// has "project.json"; anything else leaves the library. Failures are silent.
void open_on_launch(app::App& app);

// The program as the owner of its update service and notices.
commands::UpdateOwner update_owner(app::App& app);

}  // namespace qm_desktop::front
