// Saved shots: groups of clips kept as preset files (JSON) in the presets folder or a folder
// below it, each with an optional poster beside it (the same name ending in ".jpg"); the media
// they use are gathered into the presets folder's "Preset files". Saving a group, listing,
// renaming, deleting (to the Trash) and loading one to put into the project.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// The path as given when it lies inside the presets folder (compared by components) with no
// ".." among them; "preset.notSaved" otherwise.
std::expected<std::filesystem::path, app::AppError> checked_preset_path(const std::string& path);
// "<name>.json", else "<name> 2.json", "<name> 3.json", … : the first free one in the folder.
std::filesystem::path free_preset_path(const std::filesystem::path& folder, const std::string& name);
// The presets folder, or the one folder below it that the cleaned name gives.
std::filesystem::path shot_folder(const std::optional<std::string>& folder);

Result shots_list(Context& c);
Result shot_save(Context& c);
Result shot_update(Context& c);
Result shot_delete(Context& c);
Result shot_load(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SHOT_BODIES                                                                  \
  {"shot_delete", &::qm_desktop::commands::shot_delete},                                       \
      {"shot_load", &::qm_desktop::commands::shot_load},                                       \
      {"shot_save", &::qm_desktop::commands::shot_save},                                       \
      {"shot_update", &::qm_desktop::commands::shot_update},                                   \
      {"shots_list", &::qm_desktop::commands::shots_list},
