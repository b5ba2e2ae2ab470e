/*
 * Serves the two brand kit tools, which bring a LUT or a Rive character from the open project's
 * kit into the project. Each call reads the kit's name from the project, finds that kit among the
 * folders on disk, chooses an entry, stores its file, and then applies a single edit command.
 * Errors travel back as text, and each step runs only if the one before it succeeded. The kits are
 * read from disk on every call, so nothing is cached between calls.
 */
#include "tools/brand/brand_tools.hpp"

#include <algorithm>
#include <limits>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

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

namespace qm_mcp::brand_kits {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::brand::Brand;

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes must be compared first: std::equal reads as many characters of `b` as `a` has.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The kit entry a call asks for: by name (ASCII case folded, not trimmed), else the default,
// else the first.
template <typename Entry>
const Entry* choose(const std::vector<Entry>& list, const json& args) {
  if (const std::string* name = tools::text_member(args, "name")) {
    const auto it = std::ranges::find_if(
        list, [&](const Entry& e) { return same_ignoring_ascii_case(e.name, *name); });
    // A name that matches nothing gives null, not the default entry, so a misspelt name ends in an
    // error instead of another LUT or character.
    return it == list.end() ? nullptr : &*it;
  }
  if (list.empty()) return nullptr;
  const auto it = std::ranges::find_if(list, [](const Entry& e) { return e.is_default; });
  return it == list.end() ? &list.front() : &*it;
}

// One command applied as one undo step; the edit result as text.
Answer apply_one(ToolHost& host, const json& command) {
  // The command is wrapped in a list of one because the reader takes lists; front() below is that
  // one command.
  auto calls = dispatch::read_command_list(json::array({command}));
  if (!calls) return std::unexpected(std::move(calls.error()));
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply(calls->front()); });
  });
  if (!answer) return answer;
  // Reached only when the edit succeeded, so a refused command announces no change.
  host.project_changed();
  return dispatch::json_text_result(*answer);
}

}  // namespace

// Reads the "brand.json" of each entry in the folder, passing over entries without one or whose
// text doesn't parse. The error code overloads keep a missing folder from throwing: it gives an
// empty list, and an error midway keeps the kits read so far.
std::vector<Brand> load_kits(const fs::path& folder) {
  std::vector<std::pair<std::string, Brand>> keyed;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "brand.json", std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    auto kit = qm_core::rec::from_text<Brand>(text.str());
    if (!kit) continue;
    std::string key = text::lower(kit->name);
    keyed.emplace_back(std::move(key), std::move(*kit));
  }
  // The lowered name serves only as the sort key. Kits with equal keys, such as "Acme" and "ACME",
  // stay in the order the folder listed them, and find_kit takes the first.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, Brand>::first);
  std::vector<Brand> out;
  for (auto& [key, kit] : keyed) out.push_back(std::move(kit));
  return out;
}

const Brand* find_kit(const std::vector<Brand>& kits, std::string_view name) {
  const auto it = std::ranges::find_if(
      kits, [&](const Brand& k) { return same_ignoring_ascii_case(k.name, name); });
  return it == kits.end() ? nullptr : &*it;
}

std::expected<Brand, std::string> project_kit(ToolHost& host) {
  std::optional<std::string> name;
  // Only the name is copied out under the project access; the kit files are read after it has
  // ended. The null answer is a filler for the callback's return type.
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    if (const auto& brand = d.project().presentation.brand) name = brand->name;
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!name)
    return std::unexpected(
        std::string("this project has no brand kit: apply one with project_set_brand first"));
  const auto kits = load_kits(host.brand_kits_dir());
  const Brand* kit = find_kit(kits, *name);
  if (!kit) return std::unexpected("the brand kit " + *name + " isn't in this library");
  // Returned as a copy, because `kit` points into the local list.
  return *kit;
}

Answer brand_lut_apply(ToolHost& host, const json& args) {
  auto kit = project_kit(host);
  if (!kit) return std::unexpected(std::move(kit.error()));
  const auto* lut = choose(kit->luts, args);
  if (!lut) return std::unexpected("the " + kit->name + " kit has no such LUT");
  const auto package = host.project_path();
  if (!package)
    return std::unexpected(std::string("open a saved project first, so the LUT can go with it"));
  // The LUT goes into the package before the edit, so the command refers to the stored LUT and not
  // to the kit's file.
  auto stored = qm_library::assets::import_lut(*package, lut->path, lut->name);
  if (!stored) return std::unexpected(stored.error().message());
  // An intensity that is missing or not a number leaves the stored value as the import set it.
  if (const json* intensity = tools::member(args, "intensity"); intensity && intensity->is_number())
    stored->intensity = intensity->get<float>();
  const json ref = qm_core::rec::to_tree(*stored);
  const json* clips = tools::member(args, "clip_ids");
  // A null `clip_ids` counts as absent and adds a color layer; an empty array still goes to
  // clip_set_lut.
  const json command =
      clips && !clips->is_null()
          ? json{{"command", "clip_set_lut"}, {"args", {{"clip_ids", *clips}, {"lut", ref}}}}
          : json{{"command", "color_layer_add"}, {"args", {{"lut", ref}}}};
  return apply_one(host, command);
}

Answer brand_character_add(ToolHost& host, const json& args) {
  auto kit = project_kit(host);
  if (!kit) return std::unexpected(std::move(kit.error()));
  const auto* character = choose(kit->characters, args);
  if (!character) return std::unexpected("the " + kit->name + " kit has no such character");
  // The picture is stored first, since the command needs the name of the stored file for its
  // "file" variable.
  auto file = qm_engine::code::store_code_picture(character->path);
  if (!file) return std::unexpected(std::move(file.error()));
  return apply_one(host, character_command(args, *file));
}

json character_command(const json& args, const std::string& file) {
  // A whole number counts, held at 0 and above; anything else starts at 0.
  std::int64_t start = 0;
  // Unsigned values are capped before the cast, which could otherwise turn them negative:
  // 18446744073709551615 becomes 9223372036854775807, while -5 and 2.5 both give 0.
  if (const json* s = tools::member(args, "start"); s && s->is_number_integer())
    start = s->is_number_unsigned()
                ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                      s->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                : std::max<std::int64_t>(s->get<std::int64_t>(), 0);
  return json{{"command", "clip_add_code"},
              {"args", {{"preset", "rive-player"}, {"vars", {{"file", file}}}, {"start", start}}}};
}

// None means the name isn't one of these tools, which the caller can tell apart from a tool that
// ran and answered with an error.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "brand_lut_apply") return brand_lut_apply(host, args);
  if (name == "brand_character_add") return brand_character_add(host, args);
  return std::nullopt;
}

// Neither schema has a "required" list, because every argument has a fallback in the code above.
// The tool names must match those compared in `call`.
json definitions() {
  json lut_properties = json::object();
  lut_properties["name"] = json{{"type", "string"}, {"description", "The LUT's name in the kit."}};
  lut_properties["clip_ids"] = json{{"type", "array"}, {"items", {{"type", "string"}}}};
  lut_properties["intensity"] = json{{"type", "number"}, {"description", "0–100 (default 100)."}};
  json character_properties = json::object();
  character_properties["name"] =
      json{{"type", "string"}, {"description", "The character's name in the kit."}};
  character_properties["start"] =
      json{{"type", "integer"}, {"description", "Microseconds (default 0)."}};
  return json::array(
      {tools::tool_entry(
           "brand_lut_apply",
           "Uses a LUT from the open project's brand kit, copying it into the project (it still "
           "opens without the kit). With clip_ids: on those video clips or color layers. "
           "Without: as a new color layer across the timeline. Applying a kit never regrades by "
           "itself; whole-video builds put the kit's default LUT on footage, unless it's for log "
           "footage. Otherwise this is how a brand's LUT reaches the video. `name` picks one; "
           "default: the kit's default LUT.",
           json{{"type", "object"}, {"properties", std::move(lut_properties)}}),
       tools::tool_entry(
           "brand_character_add",
           "Adds a Rive character from the open project's brand kit as a layer at `start` "
           "(rive-player; see code_edit). `name` picks one; default: the kit's default "
           "character. Each file keeps its own licence.",
           json{{"type", "object"}, {"properties", std::move(character_properties)}})});
}

}  // namespace qm_mcp::brand_kits
