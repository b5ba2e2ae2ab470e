// The screenshots folder and its commands: take a screenshot through the desktop portal, list
// the folder's pictures, move one to the trash; and the thumbnail's quick actions on a new
// screenshot (save a copy elsewhere, copy to the clipboard).
#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// The area's bodies reach no service of the program: only the call.
struct ScreenshotFileContext : CallArgs {
  static ScreenshotFileContext from(Context& c);
};

Result screenshot_take(ScreenshotFileContext& c);
Result screenshots_list(ScreenshotFileContext& c);
Result screenshot_trash(ScreenshotFileContext& c);
Result shot_save_as(ScreenshotFileContext& c);
Result shot_copy(ScreenshotFileContext& c);

namespace screenshot {

// The pictures folder's "Quillmont/Screenshots".
std::filesystem::path screenshots_folder();
// "Screenshot 2026-12-17 at 03.18.24 (Area).png" for that local time and mode.
std::string screenshot_file_name(const std::tm& local, std::string_view mode);

}  // namespace screenshot

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SCREENSHOT_FILE_BODIES                                                     \
  {"screenshot_take",                                                                         \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_take>},            \
      {"screenshot_trash",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshot_trash>},       \
      {"screenshots_list",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::screenshots_list>},       \
      {"shot_copy", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_copy>}, \
      {"shot_save_as",                                                                        \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_save_as>},
