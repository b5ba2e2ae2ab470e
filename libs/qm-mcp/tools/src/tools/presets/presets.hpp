// The Add panel for agents: the built-in catalogue of ready-made items (listed, filtered and
// found by name) and the person's own saved presets (saved from a group of the open project,
// listed with the brand kit's first, and added back as one group).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/preset/saved_preset.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::presets {

// A variable kind as preset files and answers write it ("text", "colour", ...).
std::string_view kind_name(qm_core::model::preset::VarKind kind);

using CatalogueEntry = qm_core::catalog::presets::PresetEntry;
using qm_core::model::preset::Preset;

// The module's five tool entries: presets_list, presets_find, preset_list, preset_save,
// preset_add.
nlohmann::json definitions();
// The answer of one of the module's tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// --- The built-in catalogue ---

// All twelve members of an entry as agents read it.
nlohmann::json entry_json(const CatalogueEntry& entry);
// The entry's name (lower-cased) or its id holds `text`; the empty text is in every name.
bool name_or_id_contains(const CatalogueEntry& entry, std::string_view text);
// No query, or the id, the lower-cased name or use-when text, or one of the tags holds it.
bool matches_query(const CatalogueEntry& entry, const std::optional<std::string>& query);
// The entries that pass the tab and section (exact) and the query, in order.
std::vector<const CatalogueEntry*> matching_entries(std::span<const CatalogueEntry> entries,
                                                    const std::optional<std::string>& tab,
                                                    const std::optional<std::string>& section,
                                                    const std::optional<std::string>& query);
// Up to 8 {"id", "name"} of the entries whose name or id holds the lower-cased text.
std::vector<nlohmann::json> closest(std::span<const CatalogueEntry> entries,
                                    std::string_view lowered);

Answer presets_list(const nlohmann::json& args);
Answer presets_find(const nlohmann::json& args);

// --- Rows of the preset chooser ---

// Rows for `presets_choose`: {"id", "name", "use_when", "fill"} and, for an entry that needs
// something prepared, "first" ("cost" "heavy" when that is the person). An entry that needs the
// person is skipped while the person budget is at most half a second. At most `wanted` rows.
void choice_rows(std::vector<nlohmann::json>& rows, std::span<const CatalogueEntry* const> entries,
                 std::size_t wanted, std::int64_t person_budget_us,
                 const std::function<nlohmann::json(const CatalogueEntry&)>& fill);

// --- Saved presets ---

struct SavedPreset {
  std::string path;  // the file, as text
  Preset preset;
};

// The file read as a saved preset, its relative media made absolute against the presets
// folder; none when it can't be read or parsed.
std::optional<SavedPreset> read_saved_preset(const std::filesystem::path& file,
                                             const std::filesystem::path& folder);
// One folder listing result: only a file name ending exactly ".json" is read.
std::optional<SavedPreset> saved_preset_from_entry(
    const std::expected<std::filesystem::directory_entry, std::error_code>& entry,
    const std::filesystem::path& folder);
// Every saved preset of the folder, by name in byte order (stable).
std::vector<SavedPreset> saved_presets(const std::filesystem::path& folder);
// The presets folder's saved presets.
std::vector<SavedPreset> saved_presets();

// The open project's brand kit favourites that are preset files (not "music:" or "sfx:");
// empty without a project or a kit.
std::vector<std::string> kit_preset_paths(ToolHost& host);

// Each media entry a preset brings as the open project's own entry for the same file, else a
// copy of it, in order; the first failure's text.
std::expected<std::vector<qm_core::model::media::MediaRef>, std::string> reuse_project_media(
    ToolHost& host, std::span<const qm_core::model::media::MediaRef> entries);

// The preset's clips with the values written into the fields their variables set, and the
// media they use (a media variable given a file gets a probed entry); the first refused value's
// error text. Names no variable has are ignored.
struct Instantiated {
  std::vector<qm_core::model::clip::Clip> clips;
  std::vector<qm_core::model::media::MediaRef> media;
};
std::expected<Instantiated, std::string> instantiate(
    const Preset& preset, const std::map<std::string, std::string>& values);
// The clip_group_insert call that adds the preset at `start`, its media matched with the
// project's own entries.
std::expected<qm_core::commands::CommandCall, std::string> add_command(
    ToolHost& host, const Preset& preset, const std::map<std::string, std::string>& values,
    std::int64_t start);

Answer preset_list(ToolHost& host);
Answer preset_add(ToolHost& host, const nlohmann::json& args);

// --- Saving a group ---

// Ids (as text) of the sound effects that play during [span_start, span_end) but are not among
// `members`, in clip order.
std::vector<std::string> sounds_left_out(std::span<const qm_core::model::clip::Clip> clips,
                                         std::span<const std::string> members,
                                         std::int64_t span_start, std::int64_t span_end);
// (position, field) of the clips a variable sets: named by id, or else in the group (or a part
// of it) named by `group_id`; only clips that have the field.
std::vector<std::pair<std::size_t, qm_core::model::preset::VarField>> variable_targets(
    std::span<const qm_core::model::clip::Clip> clips, std::span<const std::string> members,
    const std::optional<std::string>& group_id, qm_core::model::preset::VarField field);

Answer preset_save(ToolHost& host, const nlohmann::json& args);

// --- Small shared steps ---

// The height of a 480-pixel-wide picture at the aspect, rounded up to even.
std::uint32_t preview_height(const qm_core::model::project::Aspect& aspect);
std::string file_error_text(const std::error_code& error);
std::string variables_error_text(std::string_view message);

}  // namespace qm_mcp::presets

namespace qm_core::catalog::project_template {
struct TemplateShot;
}

namespace qm_mcp::project_template {

// What a template scene's option is called: the catalogue name of the item it shows (its id
// when the catalogue lacks it), "Full-screen footage" for plain footage, else "plain".
std::string option_name(const qm_core::catalog::project_template::TemplateShot* shot);

}  // namespace qm_mcp::project_template
