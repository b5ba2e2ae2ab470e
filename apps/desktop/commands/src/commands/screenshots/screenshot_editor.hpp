// The screenshot editor's commands: open a picture with its marks, read its bytes, apply a batch
// of edits as one undo step, undo and redo. The edits go through the process's one screenshot
// registry, which the agents' screenshot tools share, so both land in one history. Also the
// finished picture's export beside the source, and the hand-over by which an agent asks the open
// editor to draw and export a picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/screenshots/screenshot_files.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

Result screenshot_open(ScreenshotFileContext& c);
Result screenshot_read(ScreenshotFileContext& c);
Result screenshot_command(ScreenshotFileContext& c);
Result screenshot_history(ScreenshotFileContext& c);
Result screenshot_export(ScreenshotFileContext& c);
Result screenshot_export_done(ScreenshotFileContext& c);
Result screenshot_copy(ScreenshotFileContext& c);

namespace screenshot {

struct EncodeRequest {
  std::string format = "png";  // as the page sent it
  float quality = 90;
  bool lossless = false;
  bool optimize = false;
};

// The page's PNG in the asked format: PNG as sent (or re-packed smaller when `optimize`), JPEG
// over white, WebP lossy or lossless; other formats are refused with
// "screenshot.formatUnavailable".
std::expected<std::string, base::AppError> encode_edited_picture(std::string_view png,
                                                                 const EncodeRequest& request);

// "<stem> edited.<ext>" beside the source, trailing " edited" taken off the stem first.
std::expected<std::filesystem::path, base::AppError> edited_target(
    const std::filesystem::path& source, std::string_view format);

// Asks the main window's editor to export `picture` and waits for its answer (the written file's
// entry), at most `wait`.
std::expected<nlohmann::json, std::string> request_editor_export(
    services::Host& host, const std::string& picture,
    std::chrono::milliseconds wait = std::chrono::seconds(60));

}  // namespace screenshot

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SCREENSHOT_BODIES                                                          \
  {"screenshot_command",                                                                      \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_command>},         \
      {"screenshot_copy",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_copy>},        \
      {"screenshot_export",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_export>},      \
      {"screenshot_export_done",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_export_done>}, \
      {"screenshot_history",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_history>},     \
      {"screenshot_open",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_open>},        \
      {"screenshot_read",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_read>},
