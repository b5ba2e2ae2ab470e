// The web font families of the fonts folder as other programs use them: searching the
// catalogue, installing and removing a family, listing what is there, and where the service is.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::fonts {

struct WebFontHit {
  std::string family;
  std::string category;
  bool operator==(const WebFontHit&) const = default;
};

// The catalogue's families matching the query (and category), at most `limit`.
std::expected<std::vector<WebFontHit>, std::string> search_web_fonts(
    std::string_view query, const std::optional<std::string>& category, std::size_t limit);
// The installed family's name, or the install's own text.
std::expected<std::string, std::string> install_web_family(std::string_view name);
// "{} isn't downloaded" and the name checks are the removal's own texts.
std::expected<void, std::string> remove_web_family(std::string_view name);
// The fonts folder's family folders, sorted; empty when it can't be read.
std::vector<std::string> installed_web_families();

// Points the process's catalogue, stylesheet and font file addresses elsewhere; `https_only`
// false lets a service on this computer be used.
void set_web_font_service(std::string catalogue_address, std::string css_address,
                          std::string file_prefix, bool https_only);

}  // namespace qm_mcp::fonts
