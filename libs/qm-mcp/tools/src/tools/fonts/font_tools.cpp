/*
 * Describes the font, icon and emoji tools to clients and runs them. `call` picks the handler by
 * name; each handler reads its arguments leniently, asks the catalogue, installer or pack code,
 * and shapes the result with one of the row builders. Only the pack listing and the export check
 * need the open project, and both work on a copy of it. The tool names and default limits stand
 * both in `definitions` and in the handlers, so a change to one needs the other.
 */
#include "tools/fonts/font_tools.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "qm/core/catalog/emoji.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::fonts {

using nlohmann::json;

namespace {

json string_property(const char* description) {
  json p = {{"type", "string"}};
  if (description) p["description"] = description;
  return p;
}

// `required` is left out of the schema when there is nothing to require, rather than written as an
// empty list.
json object_schema(json properties, std::vector<std::string> required = {}) {
  json s = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) s["required"] = std::move(required);
  return s;
}

// Gives up the difference between an absent text and an empty one, which suits queries: in
// `fonts_search` an empty query lists the most used families.
std::string text_or_empty(const json& args, std::string_view key) {
  const std::string* t = tools::text_member(args, key);
  return t ? *t : std::string();
}

// Keeps an absent text apart from an empty one: without a category every family passes the filter,
// while an empty category would only match families that have none.
std::optional<std::string> optional_text(const json& args, std::string_view key) {
  const std::string* t = tools::text_member(args, key);
  return t ? std::optional<std::string>(*t) : std::nullopt;
}

// A count given as a non-negative JSON integer; any other value leaves the default.
std::size_t count_or(const json& args, std::string_view key, std::size_t fallback) {
  const json* m = tools::member(args, key);
  if (!m) return fallback;
  // Parsed counts arrive as unsigned; the signed test below serves values built in code from
  // signed ints. So 5 gives 5 and 0 gives 0, while -1, 5.0 and "5" all give the fallback.
  if (m->is_number_unsigned()) return static_cast<std::size_t>(m->get<std::uint64_t>());
  if (m->is_number_integer() && m->get<std::int64_t>() >= 0)
    return static_cast<std::size_t>(m->get<std::int64_t>());
  return fallback;
}

// Starting from an explicit array makes an empty list come out as [] instead of null.
json weights_json(const std::vector<std::uint16_t>& weights) {
  json out = json::array();
  for (const std::uint16_t w : weights) out.push_back(w);
  return out;
}

// The installed families are read anew for each search, so one installed since the last search
// shows as installed.
Answer fonts_search(const json& args) {
  auto found = search(text_or_empty(args, "query"), optional_text(args, "category"),
                      count_or(args, "limit", 20));
  if (!found) return std::unexpected(std::move(found.error()));
  return dispatch::json_text_result(
      json{{"fonts", font_match_rows(*found, installed_font_files())}});
}

Answer fonts_install(const json& args) {
  auto installed = install_family(text_or_empty(args, "family"));
  if (!installed) return std::unexpected(std::move(installed.error()));
  return dispatch::json_text_result(
      json{{"family", installed->family}, {"styles", installed->styles}});
}

Answer icons_search(const json& args) {
  const std::vector<std::string> names =
      qm_core::catalog::icons_search(text_or_empty(args, "query"), count_or(args, "limit", 30));
  return dispatch::json_text_result(json{{"icons", names}});
}

// The view passed on refers to the text held in `group`, which therefore has to stay alive through
// the call.
Answer emoji_search(const json& args) {
  const std::optional<std::string> group = optional_text(args, "group");
  const auto found = qm_core::catalog::emoji_search(
      text_or_empty(args, "query"), group ? std::optional<std::string_view>(*group) : std::nullopt,
      count_or(args, "limit", 30));
  return dispatch::json_text_result(json{{"emoji", emoji_rows(found)}});
}

}  // namespace

// The schemas only tell clients what to send. The handlers don't check the enums or required lists
// themselves: a missing required text reaches them as an empty one.
json definitions() {
  json tools = json::array();
  tools.push_back(tools::tool_entry(
      "fonts_search",
      "Searches Google Fonts (about 1,900 free families, all fine for commercial videos). Returns "
      "names, categories and which are already installed. Install one with fonts_install, then use "
      "its name as `font` on text.",
      object_schema(
          json{{"query", string_property("Part of the name (empty: the most used).")},
               {"category",
                {{"type", "string"},
                 {"enum", {"Sans Serif", "Serif", "Display", "Handwriting", "Monospace"}}}},
               {"limit", {{"type", "integer"}, {"description", "Default 20."}}}})));
  tools.push_back(tools::tool_entry(
      "fonts_install",
      "Downloads a Google Fonts family (every weight and italic) so text can use it as `font`. "
      "Takes a few seconds the first time.",
      object_schema(json{{"family", string_property("Exact family name, e.g. \"Space Grotesk\".")}},
                    {"family"})));
  tools.push_back(tools::tool_entry(
      "fonts_packs",
      "Font packs: the Noto family that draws a script the app's own fonts don't (Japanese, "
      "Chinese, Korean, Thai, Lao, Khmer, Burmese, Indic scripts, Arabic, Hebrew). The app "
      "downloads one by itself, in the weights used, the first time text in that script appears, "
      "and export waits for it. Lists the packs downloaded (family, weights, size), the ones drawn "
      "with this computer's own font instead (`system_font`), and what the open project still "
      "needs. `use_packs: [id]` draws those with their pack again (downloading on the next "
      "export).",
      object_schema(
          json{{"use_packs",
                {{"type", "array"},
                 {"items", {{"type", "string"}}},
                 {"description",
                  "Pack ids (jpan, hans, hant, kore, thai, arab, hebr…) to draw with their "
                  "Noto pack again."}}}})));
  tools.push_back(tools::tool_entry(
      "icons_search",
      "Searches the icon library (Lucide, ~1,900 line icons). Returns names; add one with "
      "clip_add_icon {icon, start, rect?, color?, stroke_width?}. Icons are path shapes: recolour, "
      "resize, animate and draw them on (keyframe `progress`) like any shape.",
      object_schema(json{{"query", string_property("Words: \"check\", \"chart up\", \"rocket\".")},
                         {"limit", {{"type", "integer"}, {"description", "Default 30."}}}},
                    {"query"})));
  tools.push_back(tools::tool_entry(
      "emoji_search",
      "Searches the emoji (Fluent Emoji, 1,595: faces, people and hands with skin tones, animals, "
      "food, travel, activities, objects, symbols). Returns ids with each one's name, group, "
      "whether it has skin tones and whether it can move by itself; add one with clip_add_emoji "
      "{emoji, look: 3d|color, tone?, moving?, start, rect?}. An emoji character works as a query "
      "too.",
      object_schema(
          json{{"query", string_property("Words or an emoji: \"thumbs up\", \"party\", \"🔥\". "
                                         "Empty lists them in order.")},
               {"group",
                {{"type", "string"},
                 {"enum",
                  {"smileys", "people", "animals", "food", "travel", "activities", "objects",
                   "symbols", "flags"}}}},
               {"limit", {{"type", "integer"}, {"description", "Default 30."}}}})));
  return tools;
}

// The pointers must point into the shared catalogue's own entries, not at copies, because an
// entry's group is looked up by its position there. A pointer three entries past the first gives
// position 3, and `group_of(3)` names its group.
json emoji_rows(const std::vector<const qm_core::catalog::EmojiEntry*>& found) {
  const auto& catalogue = qm_core::catalog::emoji_catalogue();
  json rows = json::array();
  for (const qm_core::catalog::EmojiEntry* e : found) {
    const auto position = static_cast<std::size_t>(e - catalogue.entries().data());
    json row = json::object();
    row["glyph"] = e->emoji.glyph;
    row["group"] = std::string(catalogue.group_of(position));
    row["id"] = e->emoji.id;
    row["moving"] = e->moving;
    row["name"] = e->emoji.name;
    row["tones"] = e->tones;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Names are compared exactly, case included, so `installed` has to spell a family as the catalogue
// does.
json font_match_rows(const std::vector<CatalogueFamily>& families,
                     const std::vector<std::string>& installed) {
  json rows = json::array();
  for (const CatalogueFamily& f : families) {
    const bool on_disk = std::find(installed.begin(), installed.end(), f.name) != installed.end();
    rows.push_back(json{{"category", f.category}, {"family", f.name}, {"installed", on_disk}});
  }
  return rows;
}

// The size here is taken from the installed pack's own byte count, unlike the estimate in
// `needed_pack_rows`.
json pack_rows(const std::vector<InstalledPack>& packs) {
  json rows = json::array();
  for (const InstalledPack& p : packs)
    rows.push_back(json{{"family", std::string(p.family())},
                        {"id", std::string(p.pack->id)},
                        {"script", std::string(p.pack->name)},
                        {"size", size_text(p.bytes)},
                        {"weights", weights_json(p.weights)}});
  return rows;
}

// The keys match those of `pack_rows`, so a client can read both lists alike, but the pack isn't
// there yet and its size is an estimate.
json needed_pack_rows(const std::vector<PackNeed>& needs) {
  json rows = json::array();
  for (const PackNeed& n : needs)
    rows.push_back(json{{"family", std::string(n.family())},
                        {"id", std::string(n.pack->id)},
                        {"script", std::string(n.pack->name)},
                        {"size", size_text(n.estimate())},
                        {"weights", weights_json(n.weights)}});
  return rows;
}

// Applies the requested switch first and reports afterwards, so the listing shows the state after
// the change. If the switch fails, its error is the whole answer. Entries of `use_packs` that
// aren't texts are skipped, and without a usable list the call goes ahead with no ids.
std::expected<json, std::string> packs_tool(const json& args, const Project* project) {
  std::vector<std::string> ids;
  if (const json* use = tools::member(args, "use_packs"); use && use->is_array())
    for (const json& id : *use)
      if (id.is_string()) ids.push_back(id.get<std::string>());
  auto switched = qm_engine::font_packs::set_system_font_default(ids, false);
  if (!switched) return std::unexpected(std::move(switched.error()));
  json system = json::array();
  // Read after the switch above; read earlier, the list could still name packs that this very call
  // has just turned back on.
  for (const std::string& tag : qm_engine::font_packs::system_font_tags()) system.push_back(tag);
  const std::optional<std::filesystem::path> folder = fonts_dir();
  json needs = json::array();
  // Needs both a project to look through and a folder to compare with; lacking either,
  // `project_needs` stays an empty array rather than going missing.
  if (project && folder) needs = needed_pack_rows(missing_packs_in(*folder, *project));
  json packs = folder ? pack_rows(installed_packs_in(*folder)) : json::array();
  return json{{"packs", std::move(packs)},
              {"project_needs", std::move(needs)},
              {"system_font", std::move(system)}};
}

namespace {

// Copies the project out so that the pack and export checks run after `with_project` has returned,
// not inside its callback. The result stays empty if the callback is never run.
std::optional<Project> project_copy(ToolHost& host) {
  std::optional<Project> copy;
  (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
    copy = d.project();
    return json(nullptr);
  });
  return copy;
}

}  // namespace

// Two kinds of failure are kept apart: no value at all means the name belongs to none of these
// tools, so the caller can try elsewhere, while an `Answer` holding an error means the tool ran
// and failed.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "fonts_search") return fonts_search(args);
  if (name == "fonts_install") return fonts_install(args);
  if (name == "icons_search") return icons_search(args);
  if (name == "emoji_search") return emoji_search(args);
  if (name != "fonts_packs") return std::nullopt;
  const std::optional<Project> project = project_copy(host);
  // The pointer refers to the local copy, which lives until this function returns; null stands for
  // no project.
  auto answer = packs_tool(args, project ? &*project : nullptr);
  if (!answer) return Answer(std::unexpected(std::move(answer.error())));
  return Answer(dispatch::json_text_result(*answer));
}

// No value means there is no objection to the export. That also covers the case without a project,
// where there are no fonts to check; otherwise the text from `check_export_fonts` is the refusal.
std::optional<std::string> export_font_refusal(ToolHost& host, const json& args) {
  const std::optional<Project> project = project_copy(host);
  if (!project) return std::nullopt;
  auto checked = check_export_fonts(*project, tools::true_member(args, "system_fonts"));
  if (!checked) return std::move(checked.error());
  return std::nullopt;
}

}  // namespace qm_mcp::fonts
