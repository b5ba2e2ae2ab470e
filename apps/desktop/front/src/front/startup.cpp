/*
 * Brings the program to its working state in a fixed order: the cache folder is settled, the
 * settings are loaded and applied, and only then are the steps that read them run. A normal start
 * reopens the last project, while a safe one skips it. The asset scope, the code worker, the
 * recovery of a recording and the cache cleanup follow.
 */
#include "front/startup.hpp"

#include "app/app.hpp"
#include "app/config.hpp"
#include "capture/recovery.hpp"
#include "code/code_worker.hpp"
#include "commands/storage/storage_commands.hpp"
#include "projects/open_projects.hpp"
#include "qm/core/folders.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "settings/apply.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "storage/cache_storage.hpp"

namespace qm_desktop::front {

namespace fs = std::filesystem;

void setup_app(app::App& app, bool safe_start) {
  // Before anything reads the cache folder: a move a kill interrupted is finished first.
  storage::finish_cache_move(storage::start_folders());
  app.settings().load();
  settings::apply_all_settings(app);
  if (!safe_start) open_on_launch(app);
  if (auto music = qm_engine::assets::program_music_dir()) qm_engine::assets::set_music_dir(*music);
  auto& scope = app.asset_scope();
  web::allow_starting_scope(scope);
  scope.allow_folder(qm_engine::font_packs::fonts_dir());
  scope.allow_folder(qm_core::folders::cache_dir());
  // A configured cache folder is allowed besides the one in use, as the two can differ.
  if (auto configured = qm_core::folders::configured_cache_dir()) scope.allow_folder(*configured);
  // The worker gets a function and not a number, so each time it asks it gets the limit as set at
  // that moment.
  app.code().set_cache_limit(
      [&app] { return storage::parse_limit(app.settings().get("storage.limit")); });
  code::code_layers_setup(app.code());
  // A recording a crash cut off is finished into its project before any other can start.
  capture::recover_recording(app);
  commands::start_cache_cleanup(app);
}

void open_start_windows(app::App& app, bool automation) {
  if (!automation) app.shell().open_window(app::main_window_config());
}

void open_on_launch(app::App& app) {
  if (app.settings().get_string_or("general.onLaunch", "library") != "last-project") return;
  auto last = app.settings().get("app.lastProject");
  // A value that isn't text counts as no last project.
  if (!last || !last->is_string()) return;
  const fs::path folder = last->get<std::string>();
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing; either way the library
  // stays.
  if (!fs::is_regular_file(folder / "project.json", ec)) return;
  (void)library::open_project(app, folder);
}

commands::UpdateOwner update_owner(app::App& app) {
  return {app, app.options().config_dir, app.options().projects_folder};
}

}  // namespace qm_desktop::front
