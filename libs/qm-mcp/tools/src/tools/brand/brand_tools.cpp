/*
 * Answers the brand tools and lists their catalogue entries. The tools that use a kit's LUT or
 * character share one path: project_kit takes the brand's name from the open project and finds the
 * kit of that name on disk, choose picks the entry, the entry's file is stored, and one command
 * then puts it into the document. The file comes before the command because the command refers to
 * it. Kits are read from disk on each lookup, so a kit changed in between is seen by the next
 * call.
 */
#include "tools/brand/brand_tools.hpp"

#include <algorithm>
#include <limits>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/library/luts/lut_store.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"
#include "qm/core/commands/clip/code_layer.hpp"

namespace qm_mcp::brand_kits {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::brand::Brand;

namespace {

// The kit entry a call asks for: by name (ASCII case folded, not trimmed), else the default,
// else the first.
template <typename Entry>
const Entry* choose(const std::vector<Entry>& list, const json& args) {
  // A name that matches nothing gives null instead of the default, so a misspelt name ends in an
  // error and not in another entry. The returned pointer points into `list` and lasts only as long
  // as it does.
  if (const std::string* name = tools::text_member(args, "name")) {
    const auto it =
        std::ranges::find_if(list, [&](const Entry& e) { return same_name(e.name, *name); });
    return it == list.end() ? nullptr : &*it;
  }
  if (list.empty()) return nullptr;
  // With several entries marked as default, the first in the list wins.
  const auto it = std::ranges::find_if(list, [](const Entry& e) { return e.is_default; });
  return it == list.end() ? &list.front() : &*it;
}

// One command applied as one undo step; the edit result as text.
Answer apply_call(
    ToolHost& host,
    const std::expected<qm_core::commands::CommandCall, qm_core::rec::ReadError>& call) {
  // Arguments that could not be read end here, before the project is touched.
  if (!call) return std::unexpected(call.error().message);
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply(*call); });
  });
  if (!answer) return answer;
  // Told only after the edit went through; a failed edit returns above without it.
  host.project_changed();
  return dispatch::json_text_result(*answer);
}

// Does the same as apply_call for a command still in JSON, an object with "command" and "args",
// which must first be read and checked.
Answer apply_one(ToolHost& host, const json& command) {
  // The reader takes a list, so the one command is wrapped in an array and taken back out with
  // front().
  auto calls = dispatch::read_command_list(json::array({command}));
  if (!calls) return std::unexpected(std::move(calls.error()));
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply(calls->front()); });
  });
  if (!answer) return answer;
  host.project_changed();
  return dispatch::json_text_result(*answer);
}

}  // namespace

// Only A to Z are folded; other bytes must be equal, so "É" and "é" differ. The sizes are compared
// first because std::equal with three iterators would otherwise read past the end of a shorter
// `b`.
bool same_name(std::string_view a, std::string_view b) {
  const auto low = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return low(x) == low(y); });
}

// Reads brand.json from each folder in the listing. An entry without that file, or whose text does
// not read as a Brand, is skipped, so one damaged kit does not hide the others. The order is that
// of the listing, which the file system decides.
std::vector<Brand> read_kits(fs::directory_iterator listing) {
  std::vector<Brand> out;
  std::error_code ec;
  // increment reports through `ec` instead of throwing, so a listing that fails midway ends with
  // the kits read so far.
  for (fs::directory_iterator end; listing != end; listing.increment(ec)) {
    if (ec) break;
    std::ifstream in(listing->path() / "brand.json", std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    if (auto kit = qm_core::rec::from_text<Brand>(text.str())) out.push_back(std::move(*kit));
  }
  return out;
}

// Gives the kits sorted by name with case ignored.
std::vector<Brand> list_kits(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator listing(folder, ec);
  // A folder that is missing or can't be opened counts as having no kits, not as an error.
  if (ec) return {};
  std::vector<std::pair<std::string, Brand>> keyed;
  for (Brand& kit : read_kits(std::move(listing))) {
    // The key is taken before the kit is moved away, and is kept beside it so that sorting need
    // not lower the names again at each comparison.
    std::string key = text::lower(kit.name);
    keyed.emplace_back(std::move(key), std::move(kit));
  }
  // Stable, so kits whose names differ only in case keep their listing order.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, Brand>::first);
  std::vector<Brand> out;
  for (auto& [key, kit] : keyed) out.push_back(std::move(kit));
  return out;
}

// Returns the first match as a pointer into `kits`, which must outlive it and stay unchanged
// meanwhile.
const Brand* find_brand_kit(const std::vector<Brand>& kits, std::string_view name) {
  const auto it =
      std::ranges::find_if(kits, [&](const Brand& k) { return same_name(k.name, name); });
  return it == kits.end() ? nullptr : &*it;
}

// Finds the library kit that the open project names, and tells three failures apart: the project
// can't be read, it has no brand, or the library has no kit of that name.
std::expected<Brand, std::string> project_kit(ToolHost& host) {
  std::optional<std::string> name;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    // The name is copied out, so the kits are read from disk after with_project has returned. The
    // null answer below only fills the return type.
    if (const auto& brand = d.project().presentation.brand) name = brand->name;
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!name)
    return std::unexpected(
        std::string("this project has no brand kit: apply one with project_set_brand first"));
  const auto kits = list_kits(host.brand_kits_dir());
  const Brand* kit = find_brand_kit(kits, *name);
  if (!kit) return std::unexpected("the brand kit " + *name + " isn't in this library");
  // Returned as a copy, because `kit` points into the local list, which ends here.
  return *kit;
}

// Copies a LUT of the project's kit into the project and then puts it on the given clips or on a
// new color layer.
Answer brand_lut_apply(ToolHost& host, const json& args) {
  auto kit = project_kit(host);
  if (!kit) return std::unexpected(std::move(kit.error()));
  const auto* lut = choose(kit->luts, args);
  if (!lut) return std::unexpected("the " + kit->name + " kit has no such LUT");
  // The LUT is stored in the project's package, so a project without a path is refused before
  // anything is copied.
  const auto package = host.project_path();
  if (!package)
    return std::unexpected(std::string("open a saved project first, so the LUT can go with it"));
  auto stored = qm_library::assets::import_lut(*package, lut->path, lut->name);
  if (!stored) return std::unexpected(stored.error().message());
  // An intensity that is missing or not a number leaves the value import_lut gave. It must be set
  // before the next step turns the reference into JSON, or the command would not carry it.
  if (const json* intensity = tools::member(args, "intensity"); intensity && intensity->is_number())
    stored->intensity = intensity->get<float>();
  const json ref = qm_core::rec::to_tree(*stored);
  const json* clips = tools::member(args, "clip_ids");
  namespace lut_args = qm_core::commands::clip::clip_set_lut;
  using qm_core::commands::CommandCall;
  // A null "clip_ids" counts as missing and adds a color layer, while an empty list still takes
  // the clip command. Both branches give a result that may hold a reading error, which apply_call
  // checks.
  return apply_call(
      host,
      clips && !clips->is_null()
          ? CommandCall::from_args<lut_args::ClipSetLut>(json{{"clip_ids", *clips}, {"lut", ref}})
          : CommandCall::from_args<lut_args::ColorLayerAdd>(json{{"lut", ref}}));
}

// Stores the character's file first, then adds a layer that plays it. Unlike a LUT, this asks for
// no project path.
Answer brand_character_add(ToolHost& host, const json& args) {
  auto kit = project_kit(host);
  if (!kit) return std::unexpected(std::move(kit.error()));
  const auto* character = choose(kit->characters, args);
  if (!character) return std::unexpected("the " + kit->name + " kit has no such character");
  // What this returns goes into the command as the player's "file" variable, in place of the kit's
  // own path.
  auto file = qm_engine::code::store_code_picture(character->path);
  if (!file) return std::unexpected(std::move(file.error()));
  return apply_one(host, character_command(args, *file));
}

// Builds only the JSON and touches no project, so the reading of "start" can be followed here
// alone: -5 gives 0, 2.5 gives 0, and 1500000 stays as it is.
json character_command(const json& args, const std::string& file) {
  // A whole number counts, held at 0 and above; anything else starts at 0.
  std::int64_t start = 0;
  if (const json* s = tools::member(args, "start"); s && s->is_number_integer())
    start = s->is_number_unsigned()
                ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                      s->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                : std::max<std::int64_t>(s->get<std::int64_t>(), 0);
  // The command's name comes from its type, so the two can't drift apart.
  return json{
      {"command",
       qm_core::commands::CommandCall::name_of<qm_core::commands::clip::code_layer::ClipAddCode>()},
      {"args", {{"preset", "rive-player"}, {"vars", {{"file", file}}}, {"start", start}}}};
}

// Returns none for a name that is not a brand tool, which is different from an error of a tool
// that ran. The names must match those in definitions(), or a listed tool would go unanswered.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "favourites") return favourites(host);
  if (name == "brand_kits") return brand_kits_list(host, args);
  if (name == "brand_kit_save") return brand_kit_save(host, args);
  if (name == "brand_kit_from_website") return brand_kit_from_website(host, args);
  if (name == "brand_lut_apply") return brand_lut_apply(host, args);
  if (name == "brand_character_add") return brand_character_add(host, args);
  return std::nullopt;
}

json definitions() {
  // Makes the schema of one property; the description key is left out, not set to null, when none
  // is given.
  const auto typed = [](const char* type, const char* description = nullptr) {
    json p{{"type", type}};
    if (description) p["description"] = description;
    return p;
  };
  // Makes an object schema. "required" appears only when at least one name is given, so tools with
  // nothing but optional arguments have no such key.
  const auto schema = [](json properties, std::initializer_list<const char*> required = {}) {
    json s{{"type", "object"}, {"properties", std::move(properties)}};
    if (required.size() > 0)
      s["required"] = json(std::vector<std::string>(required.begin(), required.end()));
    return s;
  };
  json save_properties = json::object();
  save_properties["name"] = typed("string", "The brand's name.");
  save_properties["primary"] = typed("string", "Main colour (buttons, bars, shapes).");
  save_properties["secondary"] = typed("string");
  save_properties["accent"] = typed("string", "Emphasis colour (accent words, highlights).");
  save_properties["background"] = typed("string");
  save_properties["text"] = typed("string", "Text colour.");
  save_properties["heading_font"] = typed("string", "An installed font family.");
  // These fields are plain strings whose meaning is told in the tool's own description, if at all.
  for (const char* field : {"body_font", "logo", "logo_wordmark", "logo_mark", "logo_inverted",
                            "tagline", "website", "cta"})
    save_properties[field] = typed("string");
  save_properties["notes"] =
      typed("string", "Voice and tone, audience, product facts, words to use and avoid.");

  json lut_properties = json::object();
  lut_properties["name"] = typed("string", "The LUT's name in the kit.");
  // Not required, since leaving it out is how a caller asks brand_lut_apply for a new color layer.
  lut_properties["clip_ids"] = json{{"type", "array"}, {"items", {{"type", "string"}}}};
  lut_properties["intensity"] = typed("number", "0–100 (default 100).");
  json character_properties = json::object();
  character_properties["name"] = typed("string", "The character's name in the kit.");
  // An integer, in step with character_command, which takes a number with a fraction as 0.
  character_properties["start"] = typed("integer", "Microseconds (default 0).");
  return json::array(
      {tools::tool_entry(
           "favourites",
           "What the person starred, so you use their picks instead of guessing: `brand` is the "
           "open project's brand kit favourites (with its name), `mine` their own (starred "
           "without a kit). Ids: text:<id> titles, caption:<style>, look:<id>, "
           "transition:<kind>, motion:<group>:<name>, shot:<id>, graphic:<id>, generator:<id>, "
           "music:<id>, sfx:<id>, file:<path> a picture or video, or a saved preset's path. "
           "Brand first, then mine. When both are empty for a branded project, say so and offer "
           "to star or tag first (one question) instead of picking stock.",
           schema(json::object())),
       tools::tool_entry(
           "brand_kits",
           "The person's saved brand kits, with each kit's colours, fonts, words and all its "
           "logos: `logo` (main), `logo_wordmark` (the name as type, wide spots), `logo_mark` "
           "(square icon) and `logo_inverted` (for the opposite background: use it on "
           "backgrounds the main logo doesn't suit). `matches_project` marks the kit with the "
           "open project's brand name. The project keeps a copy of its brand: apply a kit with "
           "project_set_brand {brand: <the kit's brand>, apply: true}, then use its logo files. "
           "`favourites` are what the person starred for this brand (title, caption, look, "
           "transition, motion, shot, graphic, generator, music and sfx ids: see the guide's "
           "BRAND part): use them first. `luts` and `characters` are the kit's own LUTs and Rive "
           "characters by name, each with a `default`: use them with brand_lut_apply and "
           "brand_character_add. The kit's other files (product shots, people, backgrounds, "
           "music) are in library_assets {brand: <kit name>}.",
           schema(json{{"name", typed("string", "Only the kit with this name (any case).")}})),
       tools::tool_entry(
           "brand_kit_save",
           "Makes a brand kit, or changes one that's there (by `name`, any case): only the "
           "fields you pass change. A new kit needs primary, accent, background and text. "
           "Colours are #RRGGBB. Logo fields are paths to image files, kept where they are. "
           "Kits are the person's own, shared by every project: make or change one when they "
           "ask, and show them the colours first. It doesn't touch the open project: apply the "
           "kit with project_set_brand {brand: <the kit>, apply: true}. Not undone by undo.",
           schema(std::move(save_properties), {"name"})),
       tools::tool_entry(
           "brand_kit_from_website",
           "Makes a brand kit from a website: reads the site's home page, stylesheets, web app "
           "manifest and logo (sites drawn by script too), finds its brand colours by the part "
           "they play (theme colour, logo fills, brand/primary/accent variables, buttons; never "
           "a grey as the primary), its fonts and description, downloads its logo and square "
           "icon into the kit, and saves the kit. Returns the kit, plus `found` (the colours, "
           "fonts and logos it read) so you can show the person and fix a colour with "
           "brand_kit_save. `name` defaults to the site's own name; a kit with that name already "
           "there is an error (pick another name, or change that kit with brand_kit_save). "
           "Public addresses only. Doesn't touch the open project: apply it with "
           "project_set_brand {brand: <the kit>, apply: true}. Not undone by undo.",
           schema(json{{"url", typed("string",
                                     "The site's address (example.com, "
                                     "https://www.example.org/about).")},
                       {"name", typed("string", "The kit's name (default: the site's name).")}},
                  {"url"})),
       tools::tool_entry(
           "brand_lut_apply",
           "Uses a LUT from the open project's brand kit, copying it into the project (it still "
           "opens without the kit). With clip_ids: on those video clips or color layers. "
           "Without: as a new color layer across the timeline. Applying a kit never regrades by "
           "itself; whole-video builds (scenes_build, templates) put the kit's default LUT on "
           "footage, unless it's for log footage. Otherwise this is how a brand's LUT reaches the "
           "video. `name` picks one; "
           "default: the kit's default LUT.",
           schema(std::move(lut_properties))),
       tools::tool_entry(
           "brand_character_add",
           "Adds a Rive character from the open project's brand kit as a layer at `start` "
           "(rive-player; see rive_inspect and code_edit). `name` picks one; default: the kit's "
           "default character. Each file keeps its own licence.",
           schema(std::move(character_properties)))});
}

}  // namespace qm_mcp::brand_kits
