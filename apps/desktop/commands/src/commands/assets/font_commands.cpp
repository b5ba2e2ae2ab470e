/*
 * Carries out the page's font calls and the background pack worker's needs through the fonts
 * module, and answers with JSON. Calls that search or download first point that module at the
 * service named in the settings. Changes to the installed fonts, or to which packs the computer's
 * own font replaces, end in fonts_changed, which hands the open project to the preview and then
 * tells the page. The worker gets the same helpers through its hooks, so a pack it fetches ends
 * the same way. The job in font_packs_for_interface is different: it only sends the event.
 */
#include "commands/assets/font_commands.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/core.h>

#include "assets/font_packs.hpp"
#include "qm/core/logic/writing_systems.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "qm/mcp/tools/fonts/pack_library.hpp"
#include "qm/mcp/tools/fonts/web_font_library.hpp"
#include "jobs/jobs.hpp"
#include "services/host.hpp"
#include "services/preview_slot.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

// The setting "fonts.service" names another font service (its catalogue at
// "/metadata/fonts", its stylesheets at "/css2"); plain http only for one on this computer.
void point_font_service(const settings::Settings& settings) {
  std::string base = settings.get_string_or("fonts.service", "");
  // Without a setting the fonts module is left with the service it already has.
  if (base.empty()) return;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Only the numeric loopback address followed by a port matches. A name such as localhost, or the
  // address without a port, is dropped by the next line because it is plain http.
  const bool local = base.starts_with("http://127.0.0.1:");
  if (!local && !base.starts_with("https://")) return;
  // The trailing slashes are gone by now, so each path joins with a single slash. The last
  // argument is true for an https service and false for the local one.
  qm_mcp::fonts::set_web_font_service(base + "/metadata/fonts", base + "/css2", base + "/", !local);
}

}  // namespace

Result fonts_search(FontContext& c) {
  point_font_service(c.settings);
  // Read once before the search, so marking the hits needs no further look at the installed fonts.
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

Result fonts_install(FontContext& c) {
  point_font_service(c.settings);
  auto family = qm_mcp::fonts::install_web_family(c.args.at<std::string>("family"));
  if (!family) return reject_text(family.error());
  // Reached only after a successful install, so a failed one neither refreshes the preview nor
  // sends the event.
  fonts_changed(c.state, c.preview, c.shell);
  return Answer(json(*family));
}

Result fonts_remove(FontContext& c) {
  auto removed = qm_mcp::fonts::remove_web_family(c.args.at<std::string>("family"));
  if (!removed) return reject_text(removed.error());
  fonts_changed(c.state, c.preview, c.shell);
  return Answer(nullptr);
}

Result fonts_installed(FontContext&) {
  return Answer(json(qm_mcp::fonts::installed_web_families()));
}

namespace {

namespace scripts = qm_core::logic::scripts;

// The person chose the computer's own font for the pack, and this computer has one.
bool system_font_stands_in(std::string_view id) {
  const scripts::ScriptPack* pack = scripts::pack_by_id(id);
  if (!pack) return false;
  const auto chosen = qm_engine::font_packs::system_font_tags();
  // Both halves are needed. When the person chose the system font but this computer has none for
  // the pack, the result is false and font_packs_for_interface still fetches the pack.
  return chosen.contains(std::string(id)) &&
         qm_engine::font_packs::system_font_for(*pack).has_value();
}

std::shared_ptr<const qm_core::model::project::Project> open_project_copy(state::AppState& state) {
  // The lock lasts only for the copy, so whoever receives the project can read it without holding
  // up edits to the document.
  auto doc = state.lock_document();
  return std::make_shared<const qm_core::model::project::Project>(doc->project());
}

}  // namespace

void fonts_changed(state::AppState& state, preview::PreviewSlot& preview, shell::Shell& shell) {
  {
    // The block gives the document back before the event goes out, so a listener that needs the
    // document doesn't wait on this call.
    auto doc = state.lock_document();
    preview.set_project(doc->project());
  }
  shell.emit("fonts:changed", nullptr);
}

// The hooks keep a reference to the host, so the host must outlive the worker: call
// font_packs_stop_worker before the host goes.
void font_packs_start_worker(services::Host& host) {
  assets::PackWorkerHooks hooks;
  hooks.needs = [](const qm_core::model::project::Project& p) {
    return qm_mcp::fonts::project_pack_needs(p);
  };
  hooks.fetch = [&host](const qm_mcp::fonts::PackFamilyNeed& need,
                        const qm_mcp::fonts::PackFetchProgress& progress) {
    // Read again at each fetch, so a service changed while the worker runs counts from the next
    // pack on.
    point_font_service(host.settings());
    return qm_mcp::fonts::download_pack(need, progress);
  };
  hooks.system_font = system_font_stands_in;
  hooks.state_changed = [&host](const assets::FontPackState& s) {
    host.emit("fontpacks:state", assets::to_json(s));
  };
  hooks.fetched = [&host] { fonts_changed(host.state(), host.preview(), host.shell()); };
  assets::start_font_pack_worker(std::move(hooks));
}

void font_packs_stop_worker() { assets::stop_font_pack_worker(); }

Result font_packs_state(FontContext&) { return Answer(assets::to_json(assets::font_pack_state())); }

Result font_packs_list(FontContext&) {
  json packs = json::array();
  for (const auto& p : qm_mcp::fonts::installed_pack_families()) {
    json row = json::object();
    row["id"] = p.id;
    row["script"] = p.script;
    row["family"] = p.family;
    row["serif"] = p.serif;
    row["weights"] = p.weights;
    row["bytes"] = p.bytes;
    packs.push_back(std::move(row));
  }
  const auto tags = qm_engine::font_packs::system_font_tags();  // a set: byte order
  return Answer(json{{"packs", std::move(packs)},
                     {"system", json(std::vector<std::string>(tags.begin(), tags.end()))}});
}

Result font_packs_for_interface(FontContext& c) {
  const scripts::ScriptPack* pack = scripts::pack_for_language(c.args.at<std::string>("locale"));
  // A language without a pack is answered as if the system font covers it, and no download starts.
  if (!pack) return Answer(json{{"pack", nullptr}, {"system_font", true}, {"downloaded", false}});
  const bool system_font = system_font_stands_in(pack->id);
  const auto installed = qm_mcp::fonts::installed_pack_families();
  // A serif family of the same pack doesn't count, because the job below fetches the sans family.
  const bool downloaded = std::any_of(installed.begin(), installed.end(),
                                      [&](const auto& p) { return p.id == pack->id && !p.serif; });
  if (!system_font && !downloaded) {
    // The strings are copied into the need and the job copies the need, since the job can still be
    // running after this call has answered.
    qm_mcp::fonts::PackFamilyNeed need{
        std::string(pack->id), std::string(pack->sans), false, {400}, pack->sans_bytes};
    // Done before the job starts, so the job needs no reference to the settings.
    point_font_service(c.settings);
    // A job of the program's own, so it is joined before the program's state goes.
    c.background.start("qm-ui-font-pack", [&shell = c.shell, need](jobs::JobContext&) {
      // A failed download sends nothing; the page has only the answer below to go by.
      if (qm_mcp::fonts::download_pack(need, nullptr)) shell.emit("fonts:changed", nullptr);
    });
  }
  // Here "downloaded" is the state from before the job began: the first call for a missing pack
  // says false, and the event tells the page when the font has arrived.
  return Answer(json{{"pack", pack->id}, {"system_font", system_font}, {"downloaded", downloaded}});
}

Result font_packs_use_system(FontContext& c) {
  const auto ids = c.args.at<std::vector<std::string>>("ids");
  const bool on = c.args.at<bool>("on");
  auto written = qm_engine::font_packs::set_system_font_default(ids, on);
  if (!written) return reject_text(written.error());
  // With the system font turned off the packs may be needed again, so the worker gets the open
  // project to look through. This follows the write, because the worker's system_font hook reads
  // the stored choice.
  if (!on) assets::request_font_packs(open_project_copy(c.state));
  fonts_changed(c.state, c.preview, c.shell);
  return Answer(nullptr);
}

Result font_packs_remove(FontContext& c) {
  const auto family = c.args.at<std::string>("family");
  // Removal goes through the same remove_web_family as fonts_remove, so this check is what limits
  // the call to families of the packs.
  if (!scripts::pack_for_family(family))
    return reject_text(fmt::format("{} isn't a font pack", family));
  auto removed = qm_mcp::fonts::remove_web_family(family);
  if (!removed) return reject_text(removed.error());
  fonts_changed(c.state, c.preview, c.shell);
  return Answer(nullptr);
}

}  // namespace qm_desktop::commands
