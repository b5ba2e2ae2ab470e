// The seven font families the program carries, read from the npm font packages that
// scripts/install-fonts.sh installs under libs/qm-engine/fonts, or from the copy an install puts
// in Resources/fonts beside the program's folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "text/font_db.hpp"

namespace qm_engine::text {

bool is_builtin_family(std::string_view family);
// The folder the carried font packages are read from.
std::filesystem::path carried_fonts_dir();
// Adds every carried file present (as bytes), in table order; missing files are logged.
void add_builtin_fonts(FontDatabase& db);
// How many of the carried files are present.
std::size_t carried_fonts_present();

}  // namespace qm_engine::text
