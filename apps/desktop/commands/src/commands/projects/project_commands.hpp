// Whole projects: the library listing, making, saving, renaming, copying and trashing
// packages, the sample project, and the projects open in the window.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result project_new(Context& c);
Result project_get(Context& c);
Result project_save(Context& c);
Result project_set_title(Context& c);
Result project_rename(Context& c);
Result project_duplicate(Context& c);
Result project_trash(Context& c);
Result sample_project_open(Context& c);
Result library_list(Context& c);
Result project_open(Context& c);
Result open_project_switch(Context& c);
Result open_project_close(Context& c);
Result open_projects_list(Context& c);
Result take_pending_open(Context& c);

// "project.heldByAgent" while another process (an agent) holds the package's lock; `action`
// is "Rename" or "Delete".
std::expected<void, app::AppError> check_not_held_by_agent(app::App& app,
                                                           const std::filesystem::path& package,
                                                           std::string_view action);
// Into the desktop's Trash; a path that isn't there counts as moved. "library.trashFailed".
std::expected<void, app::AppError> move_to_trash(const std::filesystem::path& path);
// The package's new path; the shown project follows.
std::expected<std::filesystem::path, app::AppError> rename_project(
    app::App& app, const std::filesystem::path& path, std::string_view title);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PROJECT_BODIES                                            \
  {"library_list", &::qm_desktop::commands::library_list},                   \
      {"open_project_close", &::qm_desktop::commands::open_project_close},   \
      {"open_project_switch", &::qm_desktop::commands::open_project_switch}, \
      {"open_projects_list", &::qm_desktop::commands::open_projects_list},   \
      {"project_duplicate", &::qm_desktop::commands::project_duplicate},     \
      {"project_get", &::qm_desktop::commands::project_get},                 \
      {"project_new", &::qm_desktop::commands::project_new},                 \
      {"project_open", &::qm_desktop::commands::project_open},               \
      {"project_rename", &::qm_desktop::commands::project_rename},           \
      {"project_save", &::qm_desktop::commands::project_save},               \
      {"project_set_title", &::qm_desktop::commands::project_set_title},     \
      {"project_trash", &::qm_desktop::commands::project_trash},             \
      {"sample_project_open", &::qm_desktop::commands::sample_project_open}, \
      {"take_pending_open", &::qm_desktop::commands::take_pending_open},
