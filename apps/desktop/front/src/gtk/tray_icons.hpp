// The tray's four pictures, 36 × 32 PNG files drawn by the program: "idle", "agents", "recording"
// and "paused", named after the icon with ".png"; and the windows' icon, the same mark.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qm_desktop::gtk {

inline constexpr const char* tray_icon_names[] = {"idle", "agents", "recording", "paused"};

// Writes the four files into `folder` (made when missing); the first failure's text otherwise.
std::expected<void, std::string> write_tray_icons(const std::filesystem::path& folder);

// The windows' icon: 32 × 32 pixels, 8-bit RGBA, rows from the top (4096 bytes), every pixel
// opaque.
std::vector<unsigned char> window_icon_rgba();

}  // namespace qm_desktop::gtk
