// Whole projects: the library listing, making, saving, renaming, copying and trashing
// packages, the sample project, and the projects open in the window.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the projects' bodies reach: the program's services by their host (the open projects, the
// preview, the pages' files), the library's cover maker, the folder of the packages' locks, and
// the call.
struct ProjectContext : CallArgs {
  services::Host& host;
  library::Covers& covers;
  const std::filesystem::path& locks_dir;
  static ProjectContext from(Context& c);
};

Result project_new(ProjectContext& c);
Result project_get(ProjectContext& c);
Result project_save(ProjectContext& c);
Result project_set_title(ProjectContext& c);
Result project_rename(ProjectContext& c);
Result project_duplicate(ProjectContext& c);
Result project_trash(ProjectContext& c);
Result sample_project_open(ProjectContext& c);
Result library_list(ProjectContext& c);
Result project_open(ProjectContext& c);
Result open_project_switch(ProjectContext& c);
Result open_project_close(ProjectContext& c);
Result open_projects_list(ProjectContext& c);
Result take_pending_open(ProjectContext& c);

// "project.heldByAgent" while another process (an agent) holds the package's lock (kept in
// `locks_dir`); `action` is "Rename" or "Delete".
std::expected<void, base::AppError> check_not_held_by_agent(const std::filesystem::path& locks_dir,
                                                            const std::filesystem::path& package,
                                                            std::string_view action);
// Into the desktop's Trash; a path that isn't there counts as moved. "library.trashFailed".
std::expected<void, base::AppError> move_to_trash(const std::filesystem::path& path);
// The package's new path; the shown project follows.
std::expected<std::filesystem::path, base::AppError> rename_project(
    state::AppState& state, const std::filesystem::path& locks_dir,
    const std::filesystem::path& path, std::string_view title);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PROJECT_BODIES                                                                 \
  {"library_list", &::qm_desktop::commands::in_context<&::qm_desktop::commands::library_list>},   \
      {"open_project_close",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::open_project_close>},         \
      {"open_project_switch",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::open_project_switch>},        \
      {"open_projects_list",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::open_projects_list>},         \
      {"project_duplicate",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_duplicate>},          \
      {"project_get", &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_get>}, \
      {"project_new", &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_new>}, \
      {"project_open",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_open>},               \
      {"project_rename",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_rename>},             \
      {"project_save",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_save>},               \
      {"project_set_title",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_set_title>},          \
      {"project_trash",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::project_trash>},              \
      {"sample_project_open",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::sample_project_open>},        \
      {"take_pending_open",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::take_pending_open>},
