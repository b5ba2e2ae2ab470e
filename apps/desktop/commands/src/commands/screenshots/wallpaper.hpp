// The picture the person's desktop shows as its wallpaper (GNOME's settings, honouring a dark
// colour scheme, then KDE Plasma's applet file), and the pixels of a built-in background at a
// small size, for the screenshot editor's backdrops.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/bodies.hpp"

namespace qm_desktop::web {
class AssetScope;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct WallpaperContext : CallArgs {
  web::AssetScope& assets;
  static WallpaperContext from(Context& c);
};

Result system_wallpaper(WallpaperContext& c);
Result background_pixels(WallpaperContext& c);

namespace wallpaper {

// One key of the settings program: its output trimmed and stripped of single quotes, or none
// when it can't run or fails. `schema` is the settings schema.
using SettingsRead =
    std::function<std::optional<std::string>(std::string_view schema, std::string_view key)>;
// The raw output of the colour-scheme key whatever the program's status; none when it can't run.
using SchemeRead = std::function<std::optional<std::string>()>;

// "file://" dropped (when longer than 6 characters), percent-decoded; none when not UTF-8.
std::optional<std::filesystem::path> uri_to_path(std::string_view text);
std::optional<std::filesystem::path> find_wallpaper(const SchemeRead& scheme,
                                                    const SettingsRead& read,
                                                    const std::filesystem::path& home);

}  // namespace wallpaper

}  // namespace qm_desktop::commands

#define QM_DESKTOP_WALLPAPER_BODIES                                                  \
  {"background_pixels",                                                              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::background_pixels>}, \
      {"system_wallpaper",                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::system_wallpaper>},
