// What a setting does inside the program, and the one way the page and the program's areas
// change a setting: store, save, apply, announce with "settings:changed".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::settings {

// "general.projectsFolder" as a folder the program may use and let the page read from: an
// absolute path without "." or ".." steps, two or more folders deep (not the root or a
// system folder such as /etc), and neither the home folder nor one of its ancestors. Stored and
// page-written values pass the same check.
std::optional<std::filesystem::path> usable_projects_folder(const nlohmann::json& value);

// The effect of one key ("general.autosave", "editor.hwDecode", "general.projectsFolder");
// other keys have none.
void apply_setting(services::Host& app, const std::string& key, const nlohmann::json& value);
void apply_all_settings(services::Host& app);

// The page's write: refused for keys the program keeps to itself (the updater's) and for a
// projects folder that `usable_projects_folder` turns down; otherwise stored, saved, applied and
// announced.
std::expected<void, base::AppError> set_setting(services::Host& app, std::string key,
                                                nlohmann::json value);

}  // namespace qm_desktop::settings
