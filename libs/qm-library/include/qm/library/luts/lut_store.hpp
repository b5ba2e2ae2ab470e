// The LUT store: .cube files copied into a folder the program owns under a name made from a
// hash of their bytes, so that a project or a brand kit never depends on the source file and
// the same file imported twice is stored once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/library/luts/cube_lut.hpp"

namespace qm_library::assets {

// 64-bit FNV-1a.
std::uint64_t fnv1a64(std::string_view bytes);
// The hash as 16 lower-case hex digits followed by ".cube".
std::string stored_lut_name(std::string_view bytes);

// The file's bytes; files above 64 MiB are refused before they are read.
std::expected<std::string, luts::CubeLutError> read_lut_file(const std::filesystem::path& source);

// Stores the LUT in the package's "luts" folder for its clips. Without a display name the LUT
// is named after the source file, extension included.
std::expected<qm_core::model::clip::LutRef, luts::CubeLutError> import_lut(
    const std::filesystem::path& package, const std::filesystem::path& source,
    std::optional<std::string> display_name = std::nullopt);

// Stores the LUT in a brand kit's folder as "lut-<hash>.cube", named after the source file's
// stem.
std::expected<qm_core::model::brand::KitLut, luts::CubeLutError> import_kit_lut(
    const std::filesystem::path& kit_folder, const std::filesystem::path& source);

}  // namespace qm_library::assets
