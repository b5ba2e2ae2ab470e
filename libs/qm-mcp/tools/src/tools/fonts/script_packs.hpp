// Script font packs: the Noto families that draw the scripts the app's own fonts lack, fetched
// weight by weight into the fonts folder the first time a project's text needs them. Lists the
// packs on disk, works out what a project still needs, downloads it, and checks an export for
// scripts that would show as boxes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/logic/writing_systems.hpp"
#include "tools/fonts/web_fonts.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::fonts {

using qm_core::logic::scripts::ScriptPack;
using qm_core::model::project::Project;

struct InstalledPack {
  const ScriptPack* pack = nullptr;
  bool serif = false;
  std::vector<std::uint16_t> weights;  // ascending
  std::uint64_t bytes = 0;             // of the counted files
  std::string_view family() const;
  bool operator==(const InstalledPack&) const = default;
};

struct PackNeed {
  const ScriptPack* pack = nullptr;
  bool serif = false;
  std::vector<std::uint16_t> weights;  // still to download, ascending, distinct
  std::string_view family() const;
  std::uint64_t estimate() const;  // weights × bytes per weight
  bool operator==(const PackNeed&) const = default;
};

struct PackFailure {
  std::string id;
  std::string name;    // the script's
  std::string family;  // of the needed style
  std::optional<std::string> system_font;
  std::uint64_t bytes = 0;
  bool operator==(const PackFailure&) const = default;
};

// Called with (bytes done, bytes expected); expected never drops below done.
using PackProgress = std::function<void(std::uint64_t, std::uint64_t)>;

std::string_view pack_family(const ScriptPack& pack, bool serif);
std::uint64_t bytes_per_weight(const ScriptPack& pack, bool serif);

std::vector<InstalledPack> installed_packs_in(const std::filesystem::path& folder);
std::vector<InstalledPack> installed_packs();
// The first record whose family is `family` byte for byte.
const InstalledPack* find_pack_by_family(const std::vector<InstalledPack>& packs,
                                         std::string_view family);

std::vector<PackNeed> missing_packs_in(const std::filesystem::path& folder, const Project& project);
std::vector<PackNeed> missing_packs(const Project& project);

// Downloads the weights of one pack style that are not on disk yet: the bytes downloaded.
std::expected<std::uint64_t, std::string> fetch_pack_in(const FontSource& source,
                                                        const std::filesystem::path& folder,
                                                        const ScriptPack& pack, bool serif,
                                                        std::vector<std::uint16_t> weights,
                                                        const PackProgress& progress);
std::expected<std::uint64_t, std::string> fetch_pack(const PackNeed& need,
                                                     const PackProgress& progress);

// Downloads everything the project misses; the packs that failed, or none.
std::optional<std::vector<PackFailure>> fetch_missing_packs_in(const FontSource& source,
                                                               const std::filesystem::path& folder,
                                                               const Project& project,
                                                               const PackProgress& progress);
std::optional<std::vector<PackFailure>> fetch_missing_packs(const Project& project,
                                                            const PackProgress& progress);

// `fonts_install` of a pack's own family: its weights 400 and 700, and the script drawn with
// the pack again. The weights now on disk as style keys.
std::expected<std::vector<std::string>, std::string> install_pack_family(const ScriptPack& pack,
                                                                         bool serif);

// A byte count as megabytes with one decimal, 0.1 MB at least: "5.7 MB".
std::string size_text(std::uint64_t bytes);

// Before an export: downloads the packs the project misses. Those that can't be had are drawn
// with this computer's fonts when `system_fonts` is set; otherwise the export is refused.
std::expected<void, std::string> check_export_fonts(const Project& project, bool system_fonts);
std::expected<void, std::string> check_export_fonts_in(const FontSource& source,
                                                       const std::filesystem::path& folder,
                                                       const Project& project, bool system_fonts);
// What was missing, how big it was, and whether this computer can draw it at all.
std::string missing_font_advice(const std::vector<PackFailure>& failures);

}  // namespace qm_mcp::fonts
