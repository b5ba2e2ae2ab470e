// Small questions the media panel asks of the open project: which media files are gone, which
// items no clip uses, where the asset library now keeps files that moved, a still picture of a
// video clip's frame, and the files on the clipboard.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"
#include "commands/project_files_context.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_desktop::commands {

// Where the asset library under `library` now keeps the item's file, as the list's entry
// {"media_id", "path"}; none when the library has no such file.
std::optional<nlohmann::json> moved_media_entry(const std::filesystem::path& library,
                                                const qm_core::model::media::MediaRef& media);

Result media_missing(ProjectFilesContext& c);
Result media_unused(ProjectFilesContext& c);
Result media_find_moved(ProjectFilesContext& c);
Result freeze_frame_picture(ProjectFilesContext& c);
Result clipboard_files(ProjectFilesContext& c);
Result slow_motion_status(ProjectFilesContext& c);
// The cuts a speech clean-up would make, without making them.
Result speech_cleanup_plan(ProjectFilesContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_MEDIA_CHECK_BODIES                                                       \
  {"clipboard_files",                                                                       \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::clipboard_files>},          \
      {"freeze_frame_picture",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::freeze_frame_picture>}, \
      {"media_find_moved",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_find_moved>},     \
      {"media_missing",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_missing>},        \
      {"media_unused",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_unused>},         \
      {"slow_motion_status",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::slow_motion_status>},   \
      {"speech_cleanup_plan",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::speech_cleanup_plan>},
