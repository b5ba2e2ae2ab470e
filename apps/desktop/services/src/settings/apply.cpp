/*
 * Turns stored settings into effects on the running program and handles writes to them. A write
 * passes its refusals first, then is stored, applied and announced, in that order. Applying
 * reports nothing back, so a caller learns of a refused value only from the write path. Loading
 * all stored settings uses the same per-key step, without the event.
 */
#include "settings/apply.hpp"

#include "qm/core/folders.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/library/files/paths.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::settings {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool program_only_key(std::string_view key) {
  return key.starts_with("updater.") || key == "about.updatePublicKey" ||
         key == "about.updateEndpoints" || key == "about.updateUrl";
}

}  // namespace

std::optional<fs::path> usable_projects_folder(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  if (!text.starts_with('/')) return std::nullopt;
  const fs::path folder(text);
  int names = 0;
  for (const auto& part : folder) {
    if (part == "." || part == "..") return std::nullopt;
    // The root and the empty part after a trailing slash don't count: "/etc/" gives 1 and is
    // refused, "/mnt/films" gives 2 and passes.
    if (!part.empty() && part != "/") ++names;
  }
  if (names < 2) return std::nullopt;  // the root, or a system folder such as /etc
  const fs::path home = qm_core::folders::home_dir();
  // Refuses a folder that home lies in or equals; with no known home this test is skipped.
  if (!home.empty() && qm_library::paths::starts_with(home, folder)) return std::nullopt;
  return folder;
}

void apply_setting(services::Host& app, const std::string& key, const json& value) {
  if (key == "general.autosave") {
    // A value that isn't a boolean counts as on.
    app.state().set_autosave(value.is_boolean() ? value.get<bool>() : true);
  } else if (key == "editor.hwDecode") {
    qm_engine::decode::set_hw_decode_enabled(value.is_boolean() ? value.get<bool>() : true);
  } else if (key == "general.projectsFolder") {
    // A relative path is only stored; an unsafe one does nothing either.
    if (value.is_string() && value.get<std::string>().starts_with('/')) {
      // Checked again here because stored values arrive without passing through set_setting.
      auto folder = usable_projects_folder(value);
      if (!folder) return;
      std::error_code ec;
      // With the error code a failed creation doesn't throw, and the folder is still set and
      // allowed.
      fs::create_directories(*folder, ec);
      app.state().set_library_folder(*folder);
      app.asset_scope().allow_folder(*folder);
    }
  }
}

void apply_all_settings(services::Host& app) {
  const json all = app.settings().all();
  for (const auto& [key, value] : all.items()) apply_setting(app, key, value);
}

std::expected<void, base::AppError> set_setting(services::Host& app, std::string key, json value) {
  if (program_only_key(key))
    return std::unexpected(base::app_error_coded("settings.readOnly", {{"key", key}},
                                                 "That setting can't be changed from the window."));
  // Must come before the put, since apply_setting drops such a folder silently after it was
  // stored.
  if (key == "general.projectsFolder" && value.is_string() &&
      value.get<std::string>().starts_with('/') && !usable_projects_folder(value))
    return std::unexpected(base::app_error_coded(
        "settings.folderRefused", {{"key", key}},
        "Pick a folder inside your home folder or on another drive, not a system folder."));
  auto put = app.settings().put(key, value);
  // A failed put leaves the running program unchanged and sends no event.
  if (!put) return put;
  apply_setting(app, key, value);
  json payload = json::object();
  payload["key"] = key;
  payload["value"] = value;
  app.emit("settings:changed", payload);
  return {};
}

}  // namespace qm_desktop::settings
