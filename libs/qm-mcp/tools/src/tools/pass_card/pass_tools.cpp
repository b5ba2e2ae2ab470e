/*
 * Describes the three pass tools to agents and runs them by name. Reading and changing both load
 * the state from the data folder on every call, so nothing is kept in memory between calls. A
 * change goes through apply_changes on the loaded copy, is saved, and is answered with the same
 * pass_json that a plain read gives. Rendering is handed on to render_tool with its arguments
 * untouched.
 */
#include "tools/pass_card/pass_tools.hpp"

#include "qm/core/folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::kiv_pass {

using nlohmann::json;

// As the default argument of call(), this runs afresh each time the caller leaves the places out.
Places program_places() {
  namespace folders = qm_core::folders;
  return Places{folders::data_dir(), folders::cache_dir(), folders::home_dir()};
}

// The palette enum comes from kPaletteNames, the list palette_named checks against, so the schema
// follows it. The description of kiv_pass_set spells the names out by hand and has to be changed
// along with them.
json definitions() {
  json palettes = json::array();
  for (std::string_view p : kPaletteNames) palettes.push_back(std::string(p));
  json out = json::array();
  out.push_back(tools::tool_entry(
      "kiv_pass_get",
      "Reads the person's Kiv Pass: its decorative edition number, its look (palette, seed, "
      "angle, phase), the palettes and the optional name on it. Nothing personal unless the "
      "person typed a name.",
      json{{"type", "object"}, {"properties", json::object()}}));
  // No member is required: a call without arguments saves the state unchanged and returns it. The
  // schema sets no length for `name`, because clean_text shortens a long one rather than refusing
  // it.
  out.push_back(tools::tool_entry(
      "kiv_pass_set",
      "Changes the Kiv Pass's look: `palette` (midnight_halo, orchid_flutes, dusk_drift, "
      "ink_flow, daylight_halo), `shuffle: true` for a new composition, `name` to show on the "
      "pass (empty removes it; at most 32 characters). Returns the pass.",
      json{{"type", "object"},
           {"properties", json{{"palette", json{{"type", "string"}, {"enum", palettes}}},
                               {"shuffle", json{{"type", "boolean"}}},
                               {"name", json{{"type", "string"}}}}}}));
  // The format names and sizes here are repeated under "formats" in pass_json, so the two need to
  // change together.
  out.push_back(tools::tool_entry(
      "kiv_pass_render",
      "Makes the Kiv Pass share image (PNG) or its 6-second looping video (MP4) with the engine "
      "and saves it to `path` (default: Pictures/Quillmont for images, Movies/Quillmont for "
      "videos). `format`: square (1080×1080), wide (1200×630, X and LinkedIn) or story "
      "(1080×1920). It only makes the file: it never posts or opens a website.",
      json{{"type", "object"},
           {"properties",
            json{{"format",
                  json{{"type", "string"}, {"enum", json::array({"square", "wide", "story"})}}},
                 {"kind", json{{"type", "string"}, {"enum", json::array({"image", "video"})}}},
                 {"path", json{{"type", "string"},
                               {"description",
                                "Where to save it (.png for an image, .mp4 for a video)."}}}}},
           {"required", json::array({"format"})}}));
  return out;
}

json pass_json(const PassState& state) {
  json palettes = json::array();
  for (std::string_view p : kPaletteNames) palettes.push_back(std::string(p));
  // The local seed itself isn't in the answer, only the edition derived from it. Angle and phase
  // are widened to double, so a phase stored in the file as 0.3 appears here as
  // 0.30000001192092896. A missing name is null rather than left out.
  return json{
      {"edition", edition_number(state.local_seed)},
      {"edition_is",
       "decorative: a hash of a random number made on this computer, not a license, order or "
       "device id"},
      {"look", json{{"palette", std::string(palette_name(state.look.palette))},
                    {"seed", state.look.seed},
                    {"angle", static_cast<double>(state.look.angle)},
                    {"phase", static_cast<double>(state.look.phase)}}},
      {"palettes", std::move(palettes)},
      {"name", state.name ? json(*state.name) : json(nullptr)},
      {"formats", json{{"square", {1080, 1080}}, {"wide", {1200, 630}}, {"story", {1080, 1920}}}}};
}

std::optional<std::string> apply_changes(PassState& state, const json& args) {
  // The palette is the only argument that can be refused, and it is checked before anything
  // changes, so a refusal leaves `state` untouched. A null palette counts as not given.
  if (const json* palette = tools::member(args, "palette"); palette && !palette->is_null()) {
    const auto named =
        palette->is_string() ? palette_named(palette->get<std::string>()) : std::nullopt;
    if (!named) return "unknown palette " + dispatch::compact_json(*palette);
    state.look.palette = *named;
  }
  // shuffle_look keeps the palette, so one set just above survives a shuffle in the same call.
  if (tools::true_member(args, "shuffle")) state.look = shuffle_look(state.look, random_u64());
  // An empty or blank name makes clean_text return none, which removes the stored name; without a
  // `name` argument the old one stays.
  if (const std::string* name = tools::text_member(args, "name")) state.name = clean_text(*name);
  return std::nullopt;
}

// There are two kinds of failure: an unexpected inside the optional is a tool's own error, while
// an empty optional means that the name belongs to no tool here.
std::optional<Answer> call(std::string_view name, const json& args, const Places& places) {
  // Reading can write as well: load_state creates the file when there is no usable one.
  if (name == "kiv_pass_get") return dispatch::json_text_result(pass_json(load_state(places.data)));
  if (name == "kiv_pass_set") {
    PassState state = load_state(places.data);
    if (auto refused = apply_changes(state, args)) return std::unexpected(std::move(*refused));
    // A failed save is answered with its error, not with the pass, so a change that wasn't stored
    // is never shown as made.
    if (auto saved = save_state(places.data, state); !saved)
      return std::unexpected(std::move(saved.error()));
    return dispatch::json_text_result(pass_json(state));
  }
  if (name == "kiv_pass_render") return render_tool(args, places);
  return std::nullopt;
}

}  // namespace qm_mcp::kiv_pass
