// The projects open in the window: opening a package as the shown project, switching between
// the open ones, closing one, and what the page gets back.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/app_error.hpp"
#include "qm/core/model/project/project.hpp"
#include "records/project_view.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::library {

// The package as the shown project; the project shown before is saved first and stays open.
// Opening the shown one again answers it without reading or saving anything.
std::expected<nlohmann::json, app::AppError> open_project(app::App& app,
                                                          const std::filesystem::path& path);
// The shown project and its undo labels.
std::expected<records::ProjectView, app::AppError> project_view(app::App& app);
std::expected<records::ProjectView, app::AppError> switch_project(app::App& app,
                                                                  const std::filesystem::path& path);
std::expected<records::ProjectView, app::AppError> close_open_project(
    app::App& app, const std::filesystem::path& path);
nlohmann::json open_projects_list(app::App& app);

// The file a path stored in the project names: absolute as it is, relative inside the package;
// none for the program's built-in sources ("qm:...") and for relative paths of an unsaved one.
std::optional<std::filesystem::path> project_file(const std::optional<std::filesystem::path>& package,
                                                  const std::string& stored);

// Every file the project shows (media, an image backdrop, the cover) in the asset scope.
void allow_all_project_files(app::App& app, const qm_core::model::project::Project& project,
                             const std::optional<std::filesystem::path>& package);

}  // namespace qm_desktop::library
