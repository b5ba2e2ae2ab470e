// Where the installed fonts live and which font files are there, for the front end.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result fonts_folder(Context& c);
Result fonts_files(Context& c);

// {"family", "weight", "italic", "path"} for each font file in the family folders of `folder`
// (a family folder's files are named by weight, "700.ttf", with "i" for italics: "400i.ttf").
nlohmann::json font_files_in(const std::filesystem::path& folder);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_FONT_FOLDER_BODIES                    \
  {"fonts_files", &::qm_desktop::commands::fonts_files}, \
      {"fonts_folder", &::qm_desktop::commands::fonts_folder},
