// presets_list and presets_find over the built-in catalogue, and the module's tool entries.
#include <fmt/format.h>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/json_access.hpp"
#include "tools/presets/presets.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::presets {

using nlohmann::json;
namespace catalogue = qm_core::catalog::presets;

namespace {

// Null keeps the key in the row, so every full entry has the same members.
json optional_text(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// None means "no filter" to matching_entries. Only the argument is lowered, so "Text" finds the
// tab `text`, and the catalogue's own tabs and sections must be in lower case to match.
std::optional<std::string> lowered_text(const json& args, std::string_view key) {
  const std::string* t = tools::text_member(args, key);
  if (!t) return std::nullopt;
  return text::lower(*t);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

json string_schema() { return json{{"type", "string"}}; }
json string_array() { return json{{"type", "array"}, {"items", string_schema()}}; }
// Takes the schema by value, so the caller's copy stays without the description.
json described(json schema, std::string_view description) {
  schema["description"] = description;
  return schema;
}

// Nothing is required: a call without arguments lists the whole catalogue, in whichever form fits.
json list_definition() {
  json props = json::object();
  for (const char* key : {"tab", "section", "query"}) props[key] = string_schema();
  // The whole catalogue is some hundreds of kilobytes: a brief form and pages keep it short.
  props["brief"] = described(json{{"type", "boolean"}},
                             "One short row per item: id, name, tab, section, use_when, seconds "
                             "(presets_find gives an item's full entry). Left out, full entries "
                             "come when they fit in one answer, else brief rows a page at a time "
                             "(next_offset); false gives every full entry.");
  // The schema gives neither `offset` nor `limit` a minimum; count_argument reads a negative
  // number as 0.
  props["offset"] = described(json{{"type", "integer"}}, "Items to skip (default 0).");
  props["limit"] =
      described(json{{"type", "integer"}},
                "At most this many items; the answer's next_offset is where the next page "
                "starts (null on the last).");
  return tools::tool_entry(
      "presets_list",
      "Everything in the Add panel, built in and saved: titles, kinetic text, labels, camera "
      "moves, overlays, animations, looks, presenter effects, graphics, transitions (incl. "
      "the person's own Rovuzedira Vir effects, section `yours`, added with "
      "transition_effect_use). Filter by `tab` (text, effects, graphics, transitions), "
      "`section` (titles, kinetic, labels; camera, overlays, animate, looks, presenter; "
      "templates (the designed ones: Logo reveal, End card, Feature highlight, Lower third "
      "with logo, Chapter title, Big number, Step callout, Before / after), presets, "
      "stickers; between, overlays, shown as Across the cut; yours) or `query`. Each has an "
      "id, when to use it, `where` (playhead, layer, cut, cut_centre), `needs` (person: run "
      "person_prepare on the video first), the `values` it takes (name, kind, default, "
      "limits), a suggested `sound` and where `captions` read best. Add one with "
      "preset_apply {preset_id, start?, target?, values?}; change it later with "
      "preset_variables_set {clip_id, values}. Prefer these over building by hand.",
      json{{"type", "object"}, {"properties", std::move(props)}});
}

// `name` is required by the schema, yet presets_find also copes without it, treating it as empty
// text.
json find_definition() {
  return tools::tool_entry(
      "presets_find",
      "Finds a catalogue item by name, id or an old id (\"Karaoke\", \"text.chrome\"). Returns "
      "its full entry, or the closest few when it isn't exact.",
      json{{"type", "object"},
           {"properties", {{"name", string_schema()}}},
           {"required", json::array({"name"})}});
}

json saved_list_definition() {
  return tools::tool_entry(
      "preset_list",
      "The person's saved presets (lower thirds, title cards, end cards they designed): name, "
      "when to use it, how long, and its variables (name, kind text | colour | media | number | "
      "toggle | choice, current value, max length, range, options). Prefer these over building "
      "the same thing from scratch: they're on brand. `in_brand` marks the open project's brand "
      "kit presets (listed first): use those for this brand.",
      json{{"type", "object"}, {"properties", json::object()}});
}

// Two levels of schema: variable_props describes one variable, and props describes the call, whose
// `variables` is an array of them. A variable needs just `name` and `kind`; its targets and limits
// are optional here.
json save_definition() {
  json variable_props = json::object();
  variable_props["name"] = described(string_schema(), "letters, digits, _ (starts with a letter).");
  variable_props["label"] = string_schema();
  variable_props["kind"] =
      json{{"type", "string"},
           {"enum", json::array({"text", "colour", "media", "number", "toggle", "choice"})}};
  // Mind the two spellings: the kind is "colour" and the field is "color".
  variable_props["field"] =
      described(json{{"type", "string"},
                     {"enum", json::array({"text", "color", "stroke", "media", "size", "opacity",
                                           "radius", "blur", "visible", "font", "align"})}},
                "Default: text for text, color for colour, media for media, size for number (also "
                "opacity 0–100, radius, blur), visible for toggle (off hides the layer), align for "
                "choice (also font).");
  variable_props["clip_ids"] = string_array();
  variable_props["group_id"] = described(string_schema(), "A sub-group: sets every layer in it.");
  variable_props["max"] = described(json{{"type", "integer"}}, "Longest text.");
  // minItems and maxItems are both 2, so the array is exactly one lowest and one highest value.
  variable_props["range"] = described(
      json{{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 2}, {"maxItems", 2}},
      "Number: lowest and highest (default per field).");
  variable_props["options"] =
      described(string_array(),
                "Choice: the values offered (align offers left, center, right; font needs the font "
                "names).");
  // This empties variable_props, so further members of a variable have to be added above it.
  const json variable = {{"type", "object"},
                         {"required", json::array({"name", "kind"})},
                         {"properties", std::move(variable_props)}};
  json props = json::object();
  props["group_id"] = string_schema();
  props["name"] = string_schema();
  props["use_when"] =
      described(string_schema(), "When to use it, for people browsing and agents choosing.");
  props["variables"] = json{{"type", "array"}, {"items", variable}};
  return tools::tool_entry(
      "preset_save",
      "Saves a group (or one sub-group in it) of the open project as a preset the person can "
      "reuse from Presets and agents can add with preset_add. Build it first from ordinary "
      "layers, organised like code: one group for the whole thing (clip_group_create), "
      "sub-groups for its parts (clip_group_create with `into`, e.g. Column 1 › Card). The "
      "saved level becomes the preset's group; sub-groups inside it are kept. `variables` open "
      "parts up to change: each has a `name` (what values fill it by), `kind` text | colour | "
      "media | number | toggle | choice, and targets either `clip_ids` or a sub-group "
      "`group_id` (text: every text in it; colour: its main colour, the layers sharing its "
      "biggest layer's). Returns where it was saved and its outline.",
      json{{"type", "object"},
           {"required", json::array({"group_id", "name"})},
           {"properties", std::move(props)}});
}

// Every entry of `values` must be a string, numbers and toggles included: "64" or "true", not 64
// or true.
json add_definition() {
  json props = json::object();
  props["name"] = described(string_schema(), "The preset's name from preset_list.");
  props["values"] = json{{"type", "object"}, {"additionalProperties", string_schema()}};
  props["start"] = described(json{{"type", "integer"}}, "µs (default 0).");
  return tools::tool_entry(
      "preset_add",
      "Adds a saved preset at `start` as one group, with `values` filling its variables by "
      "name, e.g. {\"name\": \"Tamsin Orrell\", \"role\": \"Founder\"}. Colours are #RRGGBB, "
      "media is a file path, numbers like \"64\", toggles \"true\"/\"false\", choices one of "
      "the variable's options. Variables left out keep the designed value. Returns the new "
      "clip ids.",
      json{{"type", "object"},
           {"required", json::array({"name"})},
           {"properties", std::move(props)}});
}

}  // namespace

// These five names are the ones call() compares against, so a tool added or renamed here needs the
// same change there.
json definitions() {
  return json::array({list_definition(), find_definition(), saved_list_definition(),
                      save_definition(), add_definition()});
}

// The two catalogue tools get only the arguments, while the three for saved presets also get the
// host. Any other name gives an empty optional.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "presets_list") return presets_list(args);
  if (name == "presets_find") return presets_find(args);
  if (name == "preset_list") return preset_list(host);
  if (name == "preset_save") return preset_save(host, args);
  if (name == "preset_add") return preset_add(host, args);
  return std::nullopt;
}

namespace {

// The members of a brief row, which every entry row has too.
json brief_entry_json(const CatalogueEntry& entry) {
  json out = json::object();
  out["id"] = entry.id;
  out["name"] = entry.name;
  out["tab"] = entry.tab;
  out["section"] = entry.section;
  out["use_when"] = entry.use_when;
  out["seconds"] = static_cast<double>(entry.seconds);
  return out;
}

}  // namespace

// Starts from the brief row and adds the rest, so a member added to brief_entry_json appears in
// both forms. needs, sound and captions are null when the entry has none.
json entry_json(const CatalogueEntry& entry) {
  json values = json::array();
  for (const auto& v : entry.values) values.push_back(qm_core::rec::to_tree(v));
  json out = brief_entry_json(entry);
  out["group"] = entry.group;
  out["where"] = entry.where_;
  out["needs"] = optional_text(entry.needs);
  out["values"] = std::move(values);
  out["sound"] = entry.sound ? qm_core::rec::to_tree(*entry.sound) : json(nullptr);
  out["captions"] = optional_text(entry.captions);
  return out;
}

// `text` must already be lowered: the name is lowered here but the id is compared as it stands, so
// a capital in `text` would never match a name.
bool name_or_id_contains(const CatalogueEntry& entry, std::string_view text) {
  return contains(text::lower(entry.name), text) || contains(entry.id, text);
}

// Without a query every entry matches. Otherwise the query must be lowered, and it is looked for
// as a part of the id, name, use_when text or one tag: "kin" finds a name such as "Kinetic". Ids
// and tags are compared as they stand, so they need to be in lower case.
bool matches_query(const CatalogueEntry& entry, const std::optional<std::string>& query) {
  if (!query) return true;
  if (contains(entry.id, *query) || contains(text::lower(entry.name), *query) ||
      contains(text::lower(entry.use_when), *query))
    return true;
  for (const std::string& tag : entry.tags)
    if (contains(tag, *query)) return true;
  return false;
}

// An entry has to pass all the filters that are given, and the catalogue's order is kept. The
// result points into `entries`, so it is valid only as long as that storage is.
std::vector<const CatalogueEntry*> matching_entries(std::span<const CatalogueEntry> entries,
                                                    const std::optional<std::string>& tab,
                                                    const std::optional<std::string>& section,
                                                    const std::optional<std::string>& query) {
  std::vector<const CatalogueEntry*> out;
  for (const CatalogueEntry& e : entries) {
    if (tab && e.tab != *tab) continue;
    if (section && e.section != *section) continue;
    if (!matches_query(e, query)) continue;
    out.push_back(&e);
  }
  return out;
}

// The first eight matches in catalogue order, with no ranking by likeness. Empty text is part of
// every name, so it gives the first eight entries.
std::vector<json> closest(std::span<const CatalogueEntry> entries, std::string_view lowered) {
  std::vector<json> out;
  for (const CatalogueEntry& e : entries) {
    if (out.size() == 8) break;
    if (name_or_id_contains(e, lowered)) out.push_back(json{{"id", e.id}, {"name", e.name}});
  }
  return out;
}

namespace {

// A count argument: a whole number, negative ones as 0; absent (or not a whole number): none.
std::optional<std::size_t> count_argument(const json& args, std::string_view key) {
  const json* v = tools::member(args, key);
  // A number written as 5.0 is parsed as a float and counts as not given, just like a string.
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) return static_cast<std::size_t>(v->get<std::uint64_t>());
  // Clamped before the cast, since -3 would otherwise become a huge unsigned count.
  return static_cast<std::size_t>(std::max<std::int64_t>(0, v->get<std::int64_t>()));
}

}  // namespace

// The size an answer's rows may take when the call asks for no particular form or page: about
// 30 KB, so the whole answer stays well under 40 KB.
constexpr std::size_t page_budget = 30'000;

// Filters first, then picks the page, then the form of the rows. Asking for `brief: false` or
// giving a `limit` turns the size budget off; in the other cases rows are dropped from the end
// until the rest fits, and next_offset says where to go on.
Answer presets_list(const json& args) {
  const auto kept = matching_entries(catalogue::all(), lowered_text(args, "tab"),
                                     lowered_text(args, "section"), lowered_text(args, "query"));
  const json* brief_arg = tools::member(args, "brief");
  // A `brief` that isn't a boolean counts as left out, so the form is chosen by size.
  const bool brief_given = brief_arg && brief_arg->is_boolean();
  const auto offset = count_argument(args, "offset");
  const auto limit = count_argument(args, "limit");
  // An offset past the end becomes the end: with 120 matches, offset 500 gives no rows and a null
  // next_offset.
  const std::size_t first = std::min(offset.value_or(0), kept.size());
  // The limit is compared with what remains instead of being added first, so a huge one can't
  // overflow. With 120 matches, offset 100 and limit 50, end is 100 + min(50, 20) = 120.
  std::size_t end = limit ? first + std::min(*limit, kept.size() - first) : kept.size();

  // Full entries when asked for or when they fit; else the brief rows. Without a limit (and
  // unless the full list was asked for), the rows stop at the budget and the answer pages.
  const auto rows_of = [&](bool brief) {
    json rows = json::array();
    for (std::size_t i = first; i < end; ++i)
      rows.push_back(brief ? brief_entry_json(*kept[i]) : entry_json(*kept[i]));
    return rows;
  };
  bool brief = brief_given && brief_arg->get<bool>();
  json rows = rows_of(brief);
  const bool full_asked = brief_given && !brief;
  // A caller who pages gets total and next_offset even when nothing had to be cut.
  bool paged = offset || limit;
  // Full rows were built first to measure them. They are replaced only when the caller chose
  // neither form nor limit; an offset alone doesn't prevent it.
  if (!brief_given && !limit && rows.dump().size() > page_budget) {
    brief = true;
    rows = rows_of(true);
  }
  // Full rows that passed the size check above are never cut here: the sum below comes to one byte
  // less than the array's own text. The loop therefore shortens brief rows, whether asked for or
  // chosen above.
  if (!full_asked && !limit) {
    std::size_t used = 0, taken = 0;
    for (const json& row : rows) {
      // The extra byte is the comma between rows. With rows of 400 bytes each counts 401, so 74
      // rows use 29674 and the 75th would reach 30075: 74 are kept.
      used += row.dump().size() + 1;
      // The first row is kept even when it alone is over the budget, so a page always moves
      // forward.
      if (used > page_budget && taken > 0) break;
      ++taken;
    }
    if (taken < rows.size()) {
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(taken), rows.end());
      // `end` has to follow the cut, because next_offset and the note are taken from it: 74 rows
      // kept from offset 0 make the next page start at 74.
      end = first + taken;
      paged = true;
    }
  }
  json out = json::object();
  out["presets"] = std::move(rows);
  out["saved"] = "preset_list has the person's saved presets";
  // `total` counts everything that matched the filters, not just this page. A complete answer to a
  // call without offset or limit has neither member.
  if (paged) {
    out["total"] = kept.size();
    out["next_offset"] = end < kept.size() ? json(end) : json(nullptr);
  }
  // Only when the brief form was chosen here: a caller who asked for it needs no explanation. The
  // doubled braces are fmt's escape and print as {name}.
  if (brief && !brief_given)
    out["note"] = fmt::format(
        "Brief rows, {} of {}: presets_find {{name}} gives an item's full entry with its values, "
        "or brief: false gives full entries{}. Narrow with tab, section or query.",
        out["presets"].size(), kept.size(),
        end < kept.size() ? fmt::format("; offset {} gives the next page", end) : std::string());
  return dispatch::json_text_result(out);
}

// Tries catalogue::find with the name as given, then a whole name in any case, then parts of names
// and ids. Finding nothing is still a normal answer, with `closest` in place of an entry; that
// list may be empty.
Answer presets_find(const json& args) {
  const std::string* given = tools::text_member(args, "name");
  const std::string name = given ? *given : std::string();
  if (const CatalogueEntry* found = catalogue::find(name))
    return dispatch::json_text_result(entry_json(*found));
  const std::string lowered = text::lower(name);
  // When names differ only in case, the first one in the catalogue wins.
  for (const CatalogueEntry& e : catalogue::all())
    if (text::lower(e.name) == lowered) return dispatch::json_text_result(entry_json(e));
  return dispatch::json_text_result(json{{"closest", json(closest(catalogue::all(), lowered))}});
}

// Appends up to `wanted` rows in the order of `entries`. Rows already in the list aren't counted,
// so several calls can fill the same one. `fill` is called only for entries that are kept.
void choice_rows(std::vector<json>& rows, std::span<const CatalogueEntry* const> entries,
                 std::size_t wanted, std::int64_t person_budget_us,
                 const std::function<json(const CatalogueEntry&)>& fill) {
  std::size_t added = 0;
  for (const CatalogueEntry* entry : entries) {
    if (added >= wanted) return;
    const bool needs_person = entry->needs && *entry->needs == "person";
    // Entries that need a person are left out when the budget is half a second or less (it is in
    // microseconds). Skipping one doesn't use up a place, so later entries can still fill the
    // list.
    if (needs_person && person_budget_us <= 500'000) continue;
    json row = json::object();
    row["id"] = entry->id;
    row["name"] = entry->name;
    row["use_when"] = entry->use_when;
    row["fill"] = fill(*entry);
    // Any need at all adds `first`, while only the need "person" adds the cost below.
    if (entry->needs) row["first"] = tool_names::person_prepare;
    if (needs_person) row["cost"] = "heavy";
    rows.push_back(std::move(row));
    ++added;
  }
}

}  // namespace qm_mcp::presets
