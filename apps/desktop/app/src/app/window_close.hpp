// What closing a window does: for the main window, the open project saved and remembered and
// the launch settled.
#pragma once

#include <filesystem>
#include <string>

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::app {

// For the main window only: saves the open project and records it as "app.lastProject", then
// marks the launch settled. Other windows close without any of it.
void on_window_close(services::Host& host, const std::string& label,
                     const std::filesystem::path& logs);

}  // namespace qm_desktop::app
