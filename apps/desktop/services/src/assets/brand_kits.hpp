// Brand kits on disk: one folder per kit under "Brands" in the asset library, holding the kit's
// "brand.json" and its own files (logos, LUTs, characters), and the one-file form a kit is
// shared in. Every call reads the folders afresh; nothing here knows the window.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/app_error.hpp"
#include "qm/core/model/project/brand.hpp"

namespace qm_desktop::assets {

using KitError = qm_core::edit::AppError;
using qm_core::model::brand::Brand;

// A listed kit, as the page receives it.
struct BrandKitEntry {
  Brand brand{};
  std::filesystem::path folder{};
  bool shared = false;        // it came from a kit file
  std::uint32_t projects = 0; // projects whose brand has this kit's name
  std::vector<std::string> missing{};  // LUT and character files that are gone
};
nlohmann::json to_json(const BrandKitEntry& entry);

// The setting "library.folder" when it is an absolute path, else "Library" in the videos folder.
std::filesystem::path asset_library_folder(const std::optional<nlohmann::json>& setting);

// <library>/Brands/<safe name>, or <library>/Brands/Brand when nothing of the name is left.
std::filesystem::path brand_kit_dir(const std::filesystem::path& library, std::string_view name);
// None when "brand.json" can't be read as a brand.
std::optional<BrandKitEntry> read_brand_kit(const std::filesystem::path& folder);
// The folders of "Brands" that hold a "brand.json", in directory order.
std::vector<std::filesystem::path> list_brand_kit_folders(const std::filesystem::path& library);

// Every readable kit, sorted by lower-cased name; `project_brands` are the brand names of the
// projects in the projects folder.
std::vector<BrandKitEntry> list_brand_kits(const std::filesystem::path& library,
                                           const std::vector<std::string>& project_brands);

// Writes the kit (renaming its folder when `previous` names another one) and reads it back.
std::expected<BrandKitEntry, KitError> save_brand_kit(const std::filesystem::path& library,
                                                      Brand brand,
                                                      const std::optional<std::string>& previous);
// The kit folder's path when it is a kit ("brand.missing" otherwise); the caller moves it away.
std::expected<std::filesystem::path, KitError> brand_kit_to_delete(
    const std::filesystem::path& library, std::string_view name);

// A ".riv" character copied into the kit folder under the hash of its bytes.
std::expected<qm_core::model::brand::KitCharacter, KitError> add_kit_character(
    const std::filesystem::path& library, std::string_view kit,
    const std::filesystem::path& source);
// A ".cube" LUT copied into the kit folder under the hash of its bytes.
std::expected<qm_core::model::brand::KitLut, KitError> add_kit_lut(
    const std::filesystem::path& library, std::string_view kit,
    const std::filesystem::path& source);

// The one-file form: {"format","brand","files":[[name, base64],…]}.
std::expected<void, KitError> export_brand_kit(const std::filesystem::path& kit_folder,
                                               const std::filesystem::path& dest);
// Checks every packed file first, then unpacks into a new kit folder (never an existing one).
std::expected<BrandKitEntry, KitError> import_brand_kit(const std::filesystem::path& library,
                                                        const std::filesystem::path& file);

// The path as UTF-8 text for the page, invalid bytes replaced.
std::string path_text(const std::filesystem::path& p);

// Standard Base64 with "=" padding; none for any character outside the alphabet or a wrong
// length.
std::optional<std::string> base64_decode_strict(std::string_view text);

// The largest character and the largest packed payload taken.
inline constexpr std::uint64_t k_max_character_bytes = 134'217'728;
inline constexpr std::uint64_t k_max_kit_file_bytes = 536'870'912;

}  // namespace qm_desktop::assets
