/*
 * Lets the page search, install, remove and list web font families through the tool layer's fonts
 * module. A search or install first applies the configured font service, so a changed setting
 * counts from the next such call. An install or removal that succeeds emits "fonts:changed"; a
 * failed one is rejected without the event.
 */
#include "commands/assets/font_commands.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "qm/mcp/tools/fonts/web_font_library.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

// The setting "fonts.service" names another font service (its catalogue at
// "/metadata/fonts", its stylesheets at "/css2"); plain http only for one on this computer.
void point_font_service(app::App& app) {
  // An empty setting, or one with an address that is refused below, leaves the module's service as
  // it stands.
  std::string base = app.settings().get_string_or("fonts.service", "");
  if (base.empty()) return;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The colon belongs to the prefix, so a plain http address on this computer needs one after the
  // host, and "localhost" doesn't match.
  const bool local = base.starts_with("http://127.0.0.1:");
  if (!local && !base.starts_with("https://")) return;
  qm_mcp::fonts::set_web_font_service(base + "/metadata/fonts", base + "/css2", base + "/", !local);
}

}  // namespace

Result fonts_search(Context& c) {
  point_font_service(c.app);
  const auto installed = qm_mcp::fonts::installed_web_families();
  auto hits = qm_mcp::fonts::search_web_fonts(c.args.at<std::string>("query"),
                                             c.args.optional<std::string>("category"), 60);
  if (!hits) return reject_text(hits.error());
  json out = json::array();
  for (const auto& h : *hits) {
    json hit = json::object();
    hit["family"] = h.family;
    hit["category"] = h.category;
    // Names are compared exactly, case included, against the list read once before the search.
    hit["installed"] = std::find(installed.begin(), installed.end(), h.family) != installed.end();
    out.push_back(std::move(hit));
  }
  return Answer(out);
}

Result fonts_install(Context& c) {
  point_font_service(c.app);
  auto family = qm_mcp::fonts::install_web_family(c.args.at<std::string>("family"));
  if (!family) return reject_text(family.error());
  c.app.emit("fonts:changed", nullptr);
  return Answer(json(*family));
}

Result fonts_remove(Context& c) {
  auto removed = qm_mcp::fonts::remove_web_family(c.args.at<std::string>("family"));
  if (!removed) return reject_text(removed.error());
  c.app.emit("fonts:changed", nullptr);
  return Answer(nullptr);
}

Result fonts_installed(Context&) { return Answer(json(qm_mcp::fonts::installed_web_families())); }

}  // namespace qm_desktop::commands
