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
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the export side's bodies reach: the open project (exported from a copy), the settings
// (the export folder), the export queue, the kept frame renderers (the page's frames), the files
// the pages may load (a new cover), and the call.
struct ExportContext : CallArgs {
  state::AppState& state;
  settings::Settings& settings;
  exports::ExportQueue& exports;
  exports::KeptRenderer& frames;
  web::AssetScope& assets;
  static ExportContext from(Context& c);
};

Result export_start(ExportContext& c);
Result export_batch(ExportContext& c);
Result export_cancel(ExportContext& c);
Result export_still(ExportContext& c);
Result cover_capture(ExportContext& c);
Result export_frame(ExportContext& c);
Result export_check(ExportContext& c);
Result captions_export(ExportContext& c);

// Writes the bytes under a temporary name beside `path`, then renames it over `path` (making
// its folder first): a failed write leaves nothing behind and an earlier file as it was.
std::expected<void, std::string> write_whole(const std::filesystem::path& path,
                                             std::string_view bytes);

// The export folder: "export.folder" when it is absolute, else the videos folder's "Exports".
std::filesystem::path export_folder(const settings::Settings& settings);
// A name made safe for a file, "Untitled" when nothing is left of it.
std::string export_base_name(std::string_view name);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_EXPORT_BODIES                                                     \
  {"captions_export",                                                                \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::captions_export>},   \
      {"cover_capture",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::cover_capture>}, \
      {"export_check",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::export_check>},  \
      {"export_frame",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::export_frame>},  \
      {"export_batch",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::export_batch>},  \
      {"export_cancel",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::export_cancel>}, \
      {"export_start",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::export_start>},  \
      {"export_still",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::export_still>},
