// Web font families from the web font service: the fonts folder, the prepared `curl` command
// every font and media download starts from, the stylesheet readers, and installing or removing
// a family (every weight, and the italics where the service has them) in the fonts folder, where
// the engine's text system finds it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cloud/web_get.hpp"

namespace qm_mcp::fonts {

// Where installs and pack downloads ask for stylesheets, and which font files they accept.
struct FontSource {
  std::string css_address;  // the CSS API, path "/css2"
  std::string file_prefix;  // every font file address starts with it
  bool https_only = true;   // curl refuses other protocols, on redirects too
  bool operator==(const FontSource&) const = default;
};

// The service's locations, settings of the process.
struct FontService {
  FontSource source;
  std::string catalogue_address;  // the metadata endpoint, path "/metadata/fonts"
  bool operator==(const FontService&) const = default;
};
FontService font_service();
// Points every later install, pack download and catalogue fetch of the process elsewhere.
void set_font_service(FontService service);
FontSource default_source();

// The fonts folder ($QUILLMONT_FONTS, else "fonts" in the data folder); none when unknown.
std::optional<std::filesystem::path> fonts_dir();
// The fonts folder, created with its parents; "no home folder" when there is none.
std::expected<std::filesystem::path, std::string> ensure_fonts_dir();
// The names of the folders in `folder` (symbolic links followed) in listing order; unreadable
// entries and names that are not UTF-8 are left out, as are plain files.
std::vector<std::string> family_folders(const std::filesystem::path& folder);
// The folders of the fonts folder sorted byte-wise; empty without a readable fonts folder.
std::vector<std::string> installed_font_files();

// A font request with its limits: failing on HTTP errors, five redirects, 300 s, 20 MB; with
// `https_only` no other protocol, also after a redirect.
web::Get font_get(std::string address, bool https_only);

// The value of a property ("font-weight:") in one @font-face block: the text after its first
// occurrence up to the next ";" (or a second occurrence, or the block's end), trimmed, single
// quotes taken off both ends. None when the block lacks the property.
std::optional<std::string> css_value(std::string_view block, std::string_view key);
// The address of a block's first "url(...)", trimmed and unquoted; none without one.
std::optional<std::string> css_url(std::string_view block);
// The blocks after each "@font-face"; the text before the first one is not a block.
std::vector<std::string_view> font_face_blocks(std::string_view css);

// An unsigned 16-bit decimal number: an optional "+", then digits only.
std::optional<std::uint16_t> read_weight(std::string_view text);

// An upright face of a script pack's stylesheet.
struct FontFace {
  std::uint16_t weight = 0;
  std::string address;
  bool operator==(const FontFace&) const = default;
};
// The usable upright faces of a stylesheet in its order: a style other than "normal" is left
// out, the weight must be one decimal number, the address a ".ttf" file under `prefix`.
std::vector<FontFace> font_faces(std::string_view css, std::string_view prefix);
std::optional<FontFace> font_face(std::string_view block, std::string_view prefix);

// A face of a family's stylesheet: its style key ("400", "700i") and its file's address.
struct StyleFile {
  std::string key;
  std::string address;
  bool operator==(const StyleFile&) const = default;
};
// Every style key once, first block first, in the stylesheet's order.
std::vector<StyleFile> family_style_files(std::string_view css, std::string_view prefix);

// Whether the bytes start like a TrueType or OpenType font.
bool has_font_signature(std::string_view bytes);

struct InstalledFamily {
  std::string family;               // the name as trimmed
  std::vector<std::string> styles;  // style keys
  bool operator==(const InstalledFamily&) const = default;
};
// Installs a family into the fonts folder; a script pack's own family installs that pack.
std::expected<InstalledFamily, std::string> install_family(std::string_view name);
// Installs into `folder` from `source`: the style keys installed, in the stylesheet's order.
std::expected<std::vector<std::string>, std::string> install_family_in(
    const FontSource& source, const std::filesystem::path& folder, std::string_view name);
// Deletes a family's folder with everything in it.
std::expected<void, std::string> remove_family(std::string_view name);

// "\"{name}\" isn't a Google Fonts family name"
std::string bad_family_name_text(std::string_view name);

}  // namespace qm_mcp::fonts
