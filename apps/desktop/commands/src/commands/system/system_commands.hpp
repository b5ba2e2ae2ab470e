// Window, tray and system commands, the screenshot share check, and the process-wide stop and
// cancel requests that need no body of their own.
#pragma once

#include <expected>
#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commands/bodies.hpp"
#include "commands/system/tray.hpp"
#include "records/click_rect.hpp"
#include "shell/shell.hpp"

namespace qm_desktop::commands {

// What the window, tray and system bodies reach: the host (its shell above all), the projects
// folder the tray lists, and the call.
struct SystemContext : CallArgs {
  services::Host& host;
  const std::filesystem::path& projects_folder;
  static SystemContext from(Context& c);
};

Result window_set_rtl(SystemContext& c);
Result tray_set_labels(SystemContext& c);
Result window_click_shape(SystemContext& c);
Result window_click_through(SystemContext& c);
Result countdown_keys(SystemContext& c);
Result reveal_in_finder(SystemContext& c);
Result open_privacy_settings(SystemContext& c);
Result shot_drag_out(SystemContext& c);
Result activate_source_window(SystemContext& c);
Result privacy_stop(SystemContext& c);

// A window's input region from the page's rectangles: slivers under 1 pixel left out, x and y
// rounded down, sizes rounded up, each held to 32 bits.
std::vector<shell::IntRect> input_region(const std::vector<records::ClickRect>& rects);
// The path when it is a file inside the screenshots folder (links resolved); else
// "screenshot.notFound".
std::expected<std::filesystem::path, base::AppError> screenshot_share_path(
    const std::filesystem::path& path);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SYSTEM_BODIES                                                             \
  {"activate_source_window",                                                                 \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::activate_source_window>},    \
      {"countdown_keys",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::countdown_keys>},        \
      {"open_privacy_settings",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::open_privacy_settings>}, \
      {"privacy_stop",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::privacy_stop>},          \
      {"reveal_in_finder",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::reveal_in_finder>},      \
      {"shot_drag_out",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_drag_out>},         \
      {"tray_set_labels",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::tray_set_labels>},       \
      {"window_click_shape",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::window_click_shape>},    \
      {"window_click_through",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::window_click_through>},  \
      {"window_set_rtl",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::window_set_rtl>},
