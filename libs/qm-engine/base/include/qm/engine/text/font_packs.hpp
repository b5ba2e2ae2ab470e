// Script font packs and system fonts: the fallback families per Unicode script, the installed
// pack files, the scripts drawn with a system font ("system-fonts.json"), and the test that
// font data draws a script.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/logic/writing_systems.hpp"

namespace qm_engine::font_packs {

using qm_core::logic::scripts::ScriptPack;

enum class PackStyle : std::uint8_t { Sans, Serif };

struct InstalledPack {
  const ScriptPack* pack = nullptr;
  PackStyle style = PackStyle::Sans;
  std::vector<std::filesystem::path> files;  // sorted
  bool operator==(const InstalledPack&) const = default;
};

// The four CJK tags in the order a locale prefers them.
std::vector<std::string_view> cjk_priority(std::string_view locale);

// Families the text system tries for a character its font lacks. Scripts are ICU script codes.
class PackFallback {
 public:
  const std::vector<std::string>& common_families() const { return common_; }
  const std::vector<std::string>& forbidden_families() const { return forbidden_; }
  // The list built for `script`, else the platform's own list.
  std::vector<std::string> script_families(int script, std::string_view locale) const;
  const std::map<int, std::vector<std::string>>& scripts() const { return scripts_; }

 private:
  friend PackFallback build_fallback(std::string_view locale);
  std::vector<std::string> common_;
  std::vector<std::string> forbidden_;
  std::map<int, std::vector<std::string>> scripts_;
};

PackFallback build_fallback(std::string_view locale);
// The platform's own families for a script (fontconfig's choice for the script's language).
std::vector<std::string> platform_script_families(int script, std::string_view locale);

std::vector<std::string_view> system_families(std::string_view tag);
// An installed family that draws the pack's sample character; cached per tag for the process.
std::optional<std::string> system_font_for(const ScriptPack& pack);

std::set<std::string> read_system_font_tags(const std::filesystem::path& folder);
std::set<std::string> system_font_tags();
// Adds (`on`) or removes the pack tags among `tags`; writes only on a change and then counts a
// font install. Errors are the file system's, as text.
std::expected<void, std::string> set_system_font(const std::filesystem::path& folder,
                                                 std::span<const std::string> tags, bool on);
std::expected<void, std::string> set_system_font_default(std::span<const std::string> tags,
                                                         bool on);

// The files of one pack folder whose extension is "ttf" in any ASCII case, in listing order
// ("otf" files are not a pack's); the walk ends at a listing error.
std::vector<std::filesystem::path> pack_ttf_files(const std::filesystem::path& folder);
std::vector<InstalledPack> installed_packs(const std::filesystem::path& folder);
std::filesystem::path pack_file(const std::filesystem::path& folder, std::string_view family,
                                std::uint16_t weight);
// True when `data` is TrueType data whose first face maps `c` to a glyph.
bool draws_char(std::span<const unsigned char> data, char32_t c);

// The fonts folder: $QUILLMONT_FONTS as it stands (even empty), else "fonts" in the data folder.
std::filesystem::path fonts_dir();

}  // namespace qm_engine::font_packs
