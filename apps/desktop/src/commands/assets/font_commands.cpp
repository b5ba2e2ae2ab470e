#include "commands/assets/font_commands.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "qm/mcp/tools/fonts/web_font_library.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

Result fonts_search(Context& c) {
  const auto installed = qm_mcp::fonts::installed_web_families();
  auto hits = qm_mcp::fonts::search_web_fonts(c.args.at<std::string>("query"),
                                             c.args.optional<std::string>("category"), 60);
  if (!hits) return reject_text(hits.error());
  json out = json::array();
  for (const auto& h : *hits) {
    json hit = json::object();
    hit["family"] = h.family;
    hit["category"] = h.category;
    hit["installed"] = std::find(installed.begin(), installed.end(), h.family) != installed.end();
    out.push_back(std::move(hit));
  }
  return Answer(out);
}

Result fonts_install(Context& c) {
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
