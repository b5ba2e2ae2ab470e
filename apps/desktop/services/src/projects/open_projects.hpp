// The projects open in the window: opening a package as the shown project, switching between
// the open ones, closing one, and what the page gets back.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "library/project_file.hpp"
#include "qm/core/model/project/project.hpp"
#include "records/project_view.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::library {

// The package as the shown project; the project shown before is saved first and stays open.
// Opening the shown one again answers it without reading or saving anything.
std::expected<nlohmann::json, base::AppError> open_project(services::Host& app,
                                                           const std::filesystem::path& path);
// The shown project and its undo labels.
std::expected<records::ProjectView, base::AppError> project_view(services::Host& app);
std::expected<records::ProjectView, base::AppError> switch_project(
    services::Host& app, const std::filesystem::path& path);
std::expected<records::ProjectView, base::AppError> close_open_project(
    services::Host& app, const std::filesystem::path& path);
nlohmann::json open_projects_list(services::Host& app);

// Every file the project shows (media, an image backdrop, the cover) in the asset scope.
void allow_all_project_files(services::Host& app, const qm_core::model::project::Project& project,
                             const std::optional<std::filesystem::path>& package);

}  // namespace qm_desktop::library
