// Saved shots: groups of clips kept as preset files (JSON) in the presets folder or a folder
// below it, each with an optional poster beside it (the same name ending in ".jpg"); the media
// they use are gathered into the presets folder's "Preset files". Saving a group, listing,
// renaming, deleting (to the Trash) and loading one to put into the project.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/project_files_context.hpp"
#include "qm/core/model/preset/saved_preset.hpp"

namespace qm_desktop::commands {

// The path as given when it lies inside the presets folder (compared by components) with no
// ".." among them; "preset.notSaved" otherwise.
std::expected<std::filesystem::path, base::AppError> checked_preset_path(const std::string& path);
// "<name>.json", else "<name> 2.json", "<name> 3.json", … : the first free one in the folder.
std::filesystem::path free_preset_path(const std::filesystem::path& folder,
                                       const std::string& name);
// The presets folder, or the one folder below it that the cleaned name gives.
std::filesystem::path shot_folder(const std::optional<std::string>& folder);

// A saved shot's file read, with its relative media paths taken from the presets folder.
std::expected<qm_core::model::preset::Preset, std::string> read_shot_file(
    const std::filesystem::path& path);
// The shot's poster: the same path ending in ".jpg".
std::filesystem::path shot_poster_file(const std::filesystem::path& preset);

Result shots_list(ProjectFilesContext& c);
Result shot_save(ProjectFilesContext& c);
Result shot_update(ProjectFilesContext& c);
Result shot_delete(ProjectFilesContext& c);
Result shot_load(ProjectFilesContext& c);
// Waiting for a synced copy, duplicating, exporting beside other files, importing one, moving a
// shot to another folder of the presets folder, and moving the whole presets folder.
Result shot_fetch(ProjectFilesContext& c);
Result shot_duplicate(ProjectFilesContext& c);
Result shot_export(ProjectFilesContext& c);
Result shot_import(ProjectFilesContext& c);
Result shot_move(ProjectFilesContext& c);
Result presets_folder_set(ProjectFilesContext& c);
Result shot_shapes(ProjectFilesContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SHOT_BODIES                                                                    \
  {"presets_folder_set",                                                                          \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::presets_folder_set>},             \
      {"shot_delete", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_delete>}, \
      {"shot_duplicate",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_duplicate>},             \
      {"shot_export", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_export>}, \
      {"shot_fetch", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_fetch>},   \
      {"shot_import", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_import>}, \
      {"shot_load", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_load>},     \
      {"shot_move", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_move>},     \
      {"shot_save", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_save>},     \
      {"shot_shapes", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_shapes>}, \
      {"shot_update", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_update>}, \
      {"shots_list", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shots_list>},
