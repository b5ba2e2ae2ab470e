// The tray's picture, by name: "idle", "agents" (idle with working agents), "recording" or
// "paused". The window system's shell says how it shows one; without it (tests, no tray)
// nothing is shown. Called on the window thread.
#pragma once

#include <functional>
#include <string>

namespace qm_desktop::shell {

void set_tray_icon_shower(std::function<void(const std::string& icon)> show);
void show_tray_icon(const std::string& icon);

}  // namespace qm_desktop::shell
