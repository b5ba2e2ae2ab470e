#include "projects/open_projects.hpp"

#include <nlohmann/json.hpp>

#include "projects/open_upkeep.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/project_registry.hpp"
#include "qm/mcp/tools/effects/effect_files.hpp"
#include "state/app_state.hpp"
#include "services/host.hpp"
#include "services/preview_slot.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::library {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Project;

namespace {

std::optional<std::string> label_of(const std::vector<qm_core::edit::UndoStep>& steps) {
  if (steps.empty()) return std::nullopt;
  return steps.back().label;
}

bool is_shown(services::Host& app, const fs::path& path) {
  auto shown = app.state().project_path();
  return shown && qm_library::paths::same(*shown, path);
}

}  // namespace

void allow_all_project_files(services::Host& app, const Project& project,
                             const std::optional<fs::path>& package) {
  auto& scope = app.asset_scope();
  const auto file = [&](const std::string& path) { return project_file(package, path); };
  for (const auto& media : project.media)
    if (auto p = file(media.path)) scope.allow_file(*p);
  if (project.backdrop)
    if (const auto* image =
            std::get_if<qm_core::model::project::backdrop::Image>(&*project.backdrop))
      if (auto p = file(image->path)) scope.allow_file(*p);
  if (package) scope.allow_file(qm_library::package::project_cover_path(*package));
}

std::expected<json, base::AppError> open_project(services::Host& app, const fs::path& path) {
  auto& state = app.state();
  if (is_shown(app, path)) {
    auto doc = state.lock_document();
    return qm_core::rec::to_tree(doc->project());
  }
  if (state.is_open_elsewhere(path)) {
    (void)state.save_project();
    if (auto shown = state.show_open(path); !shown) return std::unexpected(shown.error());
    auto view = project_view(app);
    if (!view) return std::unexpected(view.error());
    return qm_core::rec::to_tree(view->project);
  }
  auto loaded = qm_library::package::open_project_package(path);
  if (!loaded) return std::unexpected(base::app_error_internal(loaded.error().message()));
  // Videos never read for their turn are read now, and paths into the old built-in sounds
  // folder become the built-in sounds they name: both are written back at once with the
  // reader's own repairs.
  const bool probed = probe_missing_rotations(loaded->project, path);
  // The project's own effects read their footage from this package's "effects" folder.
  qm_mcp::effect_files::load_project_effects(path, loaded->project.effects);
  const bool migrated = qm_engine::builtin::migrate_legacy_sounds(loaded->project);
  (void)state.save_project();
  // What the reader mended (each repair leaves a note) reaches the package at once; that first
  // save keeps the original text beside it. A failed write only leaves the repair for later.
  const bool repaired = probed || migrated || !loaded->project.metadata.recovery_notes.empty();
  auto opened = state.open_document(qm_core::edit::Document(std::move(loaded->project)), path);
  if (!opened) return std::unexpected(opened.error());
  if (repaired) (void)state.save_project();
  Project copy;
  {
    auto doc = state.lock_document();
    copy = doc->project();
  }
  allow_all_project_files(app, copy, path);
  // The preview shows the newly opened project before the command answers.
  app.preview().project_changed(copy);
  return qm_core::rec::to_tree(copy);
}

std::expected<records::ProjectView, base::AppError> project_view(services::Host& app) {
  records::ProjectView out;
  {
    auto doc = app.state().lock_document();
    out.project = doc->project();
    out.undo_label = label_of(doc->undo_steps());
    out.redo_label = label_of(doc->redo_steps());
  }
  allow_all_project_files(app, out.project, app.state().project_path());
  app.preview().project_changed(out.project);
  return out;
}

std::expected<records::ProjectView, base::AppError> switch_project(services::Host& app,
                                                                   const fs::path& path) {
  if (is_shown(app, path)) return project_view(app);
  if (!app.state().is_open_elsewhere(path)) {
    auto opened = open_project(app, path);
    if (!opened) return std::unexpected(opened.error());
    return project_view(app);
  }
  (void)app.state().save_project();
  if (auto shown = app.state().show_open(path); !shown) return std::unexpected(shown.error());
  return project_view(app);
}

std::expected<records::ProjectView, base::AppError> close_open_project(services::Host& app,
                                                                       const fs::path& path) {
  if (is_shown(app, path))
    if (auto saved = app.state().save_project(); !saved) return std::unexpected(saved.error());
  if (auto closed = app.state().close_project(path); !closed)
    return std::unexpected(closed.error());
  return project_view(app);
}

// Who but the person edits an open project: the agent session holding it (in the window or as
// its own copy), else the holder of its package lock in another program (such as a tool server
// working on the package); the window's own locks name nobody.
json open_projects_list(services::Host& app) {
  json out = json::array();
  for (const auto& entry : app.state().open_projects()) {
    json e = qm_mcp::projects::entry_json(entry);
    e["cover"] = nullptr;
    if (entry.path) {
      std::error_code ec;
      const auto cover = qm_library::package::project_cover_path(*entry.path);
      if (fs::exists(cover, ec)) e["cover"] = qm_core::text::utf8::path_text(cover);
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace qm_desktop::library
