// The built-in cursor pictures ("qm:cursor/" + name): our own simple vector drawings, made the
// first time they are asked for and kept as PNG files in memory for the life of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm_engine::assets {

// The PNG file of a built-in cursor picture by its exact name ("pointer", "mac_cursor",
// "windows", "hand_pointer", "hand_pixel", "3d_hand", "drag_dark", "drag_light",
// "drag_pixel", "drag_3d"); none for any other name.
std::optional<std::span<const std::uint8_t>> cursor_look_png(std::string_view name);

}  // namespace qm_engine::assets
