/*
 * Passes web font calls on to the catalogue search, the installer and the service setting, and
 * turns their results into the types callers see. Error texts go up unchanged, and no state is
 * kept here.
 */
#include "qm/mcp/tools/fonts/web_font_library.hpp"

#include "tools/fonts/catalogue.hpp"
#include "tools/fonts/web_fonts.hpp"

namespace qm_mcp::fonts {

std::expected<std::vector<WebFontHit>, std::string> search_web_fonts(
    std::string_view query, const std::optional<std::string>& category, std::size_t limit) {
  auto found = search(query, category, limit);
  if (!found) return std::unexpected(found.error());
  std::vector<WebFontHit> out;
  for (const auto& f : *found) out.push_back({f.name, f.category});
  return out;
}

std::expected<std::string, std::string> install_web_family(std::string_view name) {
  auto installed = install_family(name);
  if (!installed) return std::unexpected(installed.error());
  // Only the family name goes back, trimmed of outer white space; the style keys are dropped.
  return installed->family;
}

std::expected<void, std::string> remove_web_family(std::string_view name) {
  return remove_family(name);
}

std::vector<std::string> installed_web_families() { return installed_font_files(); }

// Replaces the whole service setting in one step, so no address from the previous one stays in use
// beside the new ones. Later requests pick it up.
void set_web_font_service(std::string catalogue_address, std::string css_address,
                          std::string file_prefix, bool https_only) {
  FontService service;
  service.catalogue_address = std::move(catalogue_address);
  service.source.css_address = std::move(css_address);
  service.source.file_prefix = std::move(file_prefix);
  service.source.https_only = https_only;
  set_font_service(std::move(service));
}

}  // namespace qm_mcp::fonts
