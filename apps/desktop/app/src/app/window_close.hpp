// What closing a window does: for the main window, the open project saved and remembered and
// the launch settled.
#pragma once

#include <filesystem>
#include <string>

namespace qm_desktop::app {

class App;

// For the main window only: saves the open project and records it as "app.lastProject", then
// marks the launch settled. Other windows close without any of it.
void on_window_close(App& app, const std::string& label, const std::filesystem::path& logs);

}  // namespace qm_desktop::app
