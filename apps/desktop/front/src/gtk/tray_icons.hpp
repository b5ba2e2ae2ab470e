// The tray's four pictures, 36 × 32 PNG files drawn by the program: "idle", "agents", "recording"
// and "paused", named after the icon with ".png".
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qm_desktop::gtk {

inline constexpr const char* tray_icon_names[] = {"idle", "agents", "recording", "paused"};

// Writes the four files into `folder` (made when missing); the first failure's text otherwise.
std::expected<void, std::string> write_tray_icons(const std::filesystem::path& folder);

}  // namespace qm_desktop::gtk
