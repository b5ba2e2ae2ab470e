// Exports from the window: `export_start` checks a request against a copy of the open project
// and queues it (the queue runs one export at a time, exports/export_queue.hpp), answering the
// file it will write; `export_batch` queues shorts and other shapes of the project as one batch
// into a folder, answering the folder; `export_cancel` stops one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "commands/bodies.hpp"

namespace qm_desktop::settings {
class Settings;
}

namespace qm_desktop::commands {

Result export_start(Context& c);
Result export_batch(Context& c);
Result export_cancel(Context& c);
Result export_still(Context& c);
Result cover_capture(Context& c);
Result export_frame(Context& c);
Result export_check(Context& c);
Result captions_export(Context& c);

// Writes the bytes under a temporary name beside `path`, then renames it over `path` (making
// its folder first): a failed write leaves nothing behind and an earlier file as it was.
std::expected<void, std::string> write_whole(const std::filesystem::path& path,
                                             std::string_view bytes);

// The export folder: "export.folder" when it is absolute, else the videos folder's "Exports".
std::filesystem::path export_folder(const settings::Settings& settings);
// A name made safe for a file, "Untitled" when nothing is left of it.
std::string export_base_name(std::string_view name);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_EXPORT_BODIES                                 \
  {"captions_export", &::qm_desktop::commands::captions_export}, \
      {"cover_capture", &::qm_desktop::commands::cover_capture}, \
      {"export_check", &::qm_desktop::commands::export_check},   \
      {"export_frame", &::qm_desktop::commands::export_frame},   \
      {"export_batch", &::qm_desktop::commands::export_batch},   \
      {"export_cancel", &::qm_desktop::commands::export_cancel}, \
      {"export_start", &::qm_desktop::commands::export_start},   \
      {"export_still", &::qm_desktop::commands::export_still},
