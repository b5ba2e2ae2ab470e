// The person's saved presets: the presets folder read afresh on every call, preset_list with the
// brand kit's presets first, and preset_add putting one in as a group in one undo step.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/preset/variables.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"
#include "tools/presets/presets.hpp"

namespace qm_mcp::presets {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::preset::PresetVar;
using qm_core::model::preset::VarKind;

// These words are the "kind" that preset_list answers for each variable. The return after the
// switch is reached only by a value outside the enumerators, which then reads as text.
std::string_view kind_name(VarKind kind) {
  switch (kind) {
    case VarKind::Text:
      return "text";
    case VarKind::Colour:
      return "colour";
    case VarKind::Media:
      return "media";
    case VarKind::Number:
      return "number";
    case VarKind::Toggle:
      return "toggle";
    case VarKind::Choice:
      return "choice";
  }
  return "text";
}

namespace {

// preset_list compares this exact text with the brand kit's entries, so writing a path differently
// here would change which presets count as the brand's.
std::string path_text(const fs::path& p) { return qm_core::text::utf8::lossy(p.native()); }

// The file's bytes; none for anything that can't be read as a file (a folder among them,
// whose reading the stream library reports by throwing).
std::optional<std::string> file_text(const fs::path& file) {
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file doesn't set bad, so an empty file gives an empty string; only a
    // real read error gives none.
    if (in.bad()) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json outline_json(const Preset& preset) {
  json parts = json::array();
  for (const auto& part : preset.outline())
    parts.push_back(json{{"name", part.name}, {"depth", part.depth}, {"layers", part.layers}});
  return parts;
}

// Every key is written for every variable: a missing max or range becomes null instead of being
// left out, so the reader can count on the same shape. A range is listed for number variables
// alone, even if another kind carries one.
json variable_summary(const PresetVar& v) {
  json out = json::object();
  out["name"] = v.name;
  out["label"] = v.label;
  out["kind"] = kind_name(v.kind);
  out["value"] = v.default_value;
  out["max"] = v.max ? json(*v.max) : json(nullptr);
  out["optional"] = v.optional;
  out["range"] =
      v.kind == VarKind::Number && v.range
          ? json::array({static_cast<double>((*v.range)[0]), static_cast<double>((*v.range)[1])})
          : json(nullptr);
  out["options"] = v.options;
  return out;
}

// "layers" counts the clips of the whole preset, while the layers inside "parts" come from the
// outline and belong to one part each.
json preset_summary(const Preset& preset, bool in_brand) {
  json variables = json::array();
  for (const PresetVar& v : preset.variables) variables.push_back(variable_summary(v));
  json out = json::object();
  out["name"] = preset.name;
  out["in_brand"] = in_brand;
  out["use_when"] = preset.use_when ? json(*preset.use_when) : json(nullptr);
  out["layers"] = preset.clips.size();
  out["parts"] = outline_json(preset);
  out["duration_us"] = preset.length().us;
  out["variables"] = std::move(variables);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal with three iterators reads as many characters
  // from b as a has, and would run past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             // Only A to Z are folded: "Intro" matches "iNTRO", while accented letters have to
             // match byte for byte.
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// "start" as whole microseconds: a JSON integer at 0 or above, else 0.
std::int64_t start_of(const json& args) { return tools::non_negative_integer(args, "start"); }

}  // namespace

// A file that can't be read and one that doesn't parse as a preset both give none, so one broken
// file drops out of the list without failing the call. The media paths are resolved against the
// presets folder before the preset is handed on, since instantiate copies its media entries as
// they are.
std::optional<SavedPreset> read_saved_preset(const fs::path& file, const fs::path& folder) {
  const auto text = file_text(file);
  if (!text) return std::nullopt;
  auto preset = qm_core::rec::from_text<Preset>(*text);
  if (!preset) return std::nullopt;
  preset->resolve_media_paths(folder);
  return SavedPreset{path_text(file), std::move(*preset)};
}

std::optional<SavedPreset> saved_preset_from_entry(
    const std::expected<fs::directory_entry, std::error_code>& entry, const fs::path& folder) {
  if (!entry) return std::nullopt;
  const fs::path& path = entry->path();
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // The last dot decides: "intro.json" and "a.b.json" pass, "intro" has no dot, ".json" has
  // nothing before it, and "intro.JSON" fails because the case must match.
  if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "json") != 0)
    return std::nullopt;
  return read_saved_preset(path, folder);
}

std::vector<SavedPreset> saved_presets(const fs::path& folder) {
  std::vector<SavedPreset> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that is missing or can't be opened counts as one with no presets.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end;) {
    if (auto item = saved_preset_from_entry(*it, folder)) out.push_back(std::move(*item));
    // The increment that takes an error code is used because ++ would throw. An error ends the
    // walk but keeps the presets found so far.
    it.increment(ec);
    if (ec) break;
  }
  // The order is by bytes, so "Zoom" comes before "alpha". Presets with equal names stay in the
  // order the folder gave them, which the system doesn't promise.
  std::stable_sort(out.begin(), out.end(), [](const SavedPreset& a, const SavedPreset& b) {
    return a.preset.name < b.preset.name;
  });
  return out;
}

std::vector<SavedPreset> saved_presets() { return saved_presets(qm_core::folders::presets_dir()); }

// The favourites hold several sorts of item in one list: those starting with "music:" or "sfx:"
// are passed over and the rest are taken as preset paths. The paths leave through the captured
// vector, so the null the callback returns only says that the read went through.
std::vector<std::string> kit_preset_paths(ToolHost& host) {
  std::vector<std::string> out;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    if (const auto& brand = d.project().presentation.brand)
      for (const std::string& item : brand->favourites)
        if (!item.starts_with("music:") && !item.starts_with("sfx:")) out.push_back(item);
    return json(nullptr);
  });
  // When the project can't be read the answer is no paths, so preset_list still works and simply
  // marks nothing as the brand's.
  if (!read) out.clear();
  return out;
}

std::expected<Instantiated, std::string> instantiate(
    const Preset& preset, const std::map<std::string, std::string>& values) {
  namespace mp = qm_core::model::preset;
  // The work is done on copies, so the saved preset stays as read. The loop below walks the
  // preset's variables, not the given values: a value under an unknown name is ignored, and a
  // variable without a value leaves its clips as saved.
  Instantiated out{preset.clips, preset.media};
  for (const PresetVar& v : preset.variables) {
    const auto given = values.find(v.name);
    if (given == values.end()) continue;
    const std::string& value = given->second;
    // Each value is checked before it is written, and the first one refused ends the call with
    // nothing returned.
    if (auto checked = mp::check_value(v.name, v.kind, v.max, v.range, v.options, value); !checked)
      return std::unexpected(checked.error().message());
    std::optional<qm_core::MediaId> media;
    if (v.kind == VarKind::Media) {
      const std::string path(qm_core::text::utf8::trim_white_space(value));
      // A blank media value is not probed: the field is still written, with no media id. A path
      // that is given must probe well or the whole call fails.
      if (!path.empty()) {
        auto probed = qm_engine::probe::probe_media(path);
        if (!probed) return std::unexpected(path + ": " + probed.error().text());
        // The id is taken before the probed entry is moved into the list.
        media = probed->id;
        out.media.push_back(std::move(*probed));
      }
    }
    // One variable can fill several fields on several clips; the targets name clips by the ids
    // they have in the preset.
    for (const auto& target : v.targets)
      for (Clip& c : out.clips)
        if (c.id == target.clip) mp::write_field(c, target.field, value, media);
  }
  return out;
}

// There is one result for each entry, in the same order. add_command pairs the two lists by index,
// so skipping or reordering an entry would point clips at the wrong media.
std::expected<std::vector<qm_core::model::media::MediaRef>, std::string> reuse_project_media(
    ToolHost& host, std::span<const qm_core::model::media::MediaRef> entries) {
  std::vector<qm_core::model::media::MediaRef> out;
  for (const auto& entry : entries) {
    auto matched = media_tools::existing_media_or_new(host, entry);
    if (!matched) return std::unexpected(std::move(matched.error()));
    out.push_back(std::move(*matched));
  }
  return out;
}

// Builds the command without running it; preset_add does that. The values go in first, because
// they can add media entries which must then be matched with the project's like the preset's own.
std::expected<qm_core::commands::CommandCall, std::string> add_command(
    ToolHost& host, const Preset& preset, const std::map<std::string, std::string>& values,
    std::int64_t start) {
  auto made = instantiate(preset, values);
  if (!made) return std::unexpected(std::move(made.error()));
  namespace insert = qm_core::commands::clip::clip_group_insert;
  insert::ClipGroupInsert args;
  auto reused = reuse_project_media(host, made->media);
  if (!reused) return std::unexpected(std::move(reused.error()));
  // Clips that showed the preset's entry show the project's own one.
  for (std::size_t k = 0; k < reused->size(); ++k)
    if (const auto old_id = made->media[k].id; (*reused)[k].id != old_id)
      for (Clip& c : made->clips)
        if (c.media_id == old_id) c.media_id = (*reused)[k].id;
  // Both lists are moved only after the loop above, which reads the new and the old ids to repoint
  // the clips.
  args.media = std::move(*reused);
  args.name = preset.name;
  args.clips = std::move(made->clips);
  args.at = qm_core::Time::from_us(start);
  args.made_on = preset.aspect;
  args.stack = preset.stack;
  return qm_core::commands::CommandCall(std::move(args));
}

Answer preset_list(ToolHost& host) {
  const std::vector<std::string> brand = kit_preset_paths(host);
  std::vector<SavedPreset> items = saved_presets();
  const auto in_brand = [&](const SavedPreset& item) {
    return std::find(brand.begin(), brand.end(), item.path) != brand.end();
  };
  // A stable partition keeps the order by name within the brand's presets and within the others.
  std::stable_partition(items.begin(), items.end(), in_brand);
  json out = json::array();
  for (const SavedPreset& item : items) out.push_back(preset_summary(item.preset, in_brand(item)));
  return dispatch::json_text_result(out);
}

Answer preset_add(ToolHost& host, const json& args) {
  const std::string* name = tools::text_member(args, "name");
  if (!name) return std::unexpected(std::string("name is required"));
  const std::vector<SavedPreset> items = saved_presets();
  // This points into items, so that list has to stay alive and unchanged until the command is
  // built.
  const SavedPreset* chosen = nullptr;
  // The first match wins. The list is sorted by bytes, so with both "Intro" and "intro" saved,
  // either spelling picks "Intro", as capitals sort first.
  for (const SavedPreset& item : items)
    if (!chosen && ascii_iequal(item.preset.name, *name)) chosen = &item;
  if (!chosen) {
    std::string names;
    for (const SavedPreset& item : items) names += (names.empty() ? "" : ", ") + item.preset.name;
    return std::unexpected("no preset named \"" + *name + "\" (saved: " + names + ")");
  }
  std::map<std::string, std::string> values;
  // Without "values" the map is empty and each variable keeps what was saved. A member that can't
  // be read as a map of text to text is refused before the project is touched.
  if (const json* given = tools::member(args, "values")) {
    auto read = qm_core::rec::from_tree<std::map<std::string, std::string>>(*given);
    if (!read) return std::unexpected("values: " + read.error().message);
    values = std::move(*read);
  }
  auto command = add_command(host, chosen->preset, values, start_of(args));
  if (!command) return std::unexpected(std::move(command.error()));
  auto answer = host.with_project(
      [&](qm_core::edit::Document& d) { return dispatch::run_edit_command(*command, d); });
  if (!answer) return answer;
  // The host is told only after the edit went through; a failed one returns above.
  host.project_changed();
  return dispatch::json_text_result(*answer);
}

std::uint32_t preview_height(const qm_core::model::project::Aspect& aspect) {
  const auto [w, h] = aspect.sides();
  if (w == 0) return 0;
  // The height of a preview 480 wide, rounded down and then up to an even number: 16:9 gives 270,
  // and 9:16 gives 853, then 854. The product is taken in 64 bits, and a width of 0 returned 0
  // above so it never divides.
  std::uint64_t out = 480ull * h / w;
  if (out % 2 == 1) ++out;
  return static_cast<std::uint32_t>(out);
}

std::string file_error_text(const std::error_code& error) { return error.message(); }
std::string variables_error_text(std::string_view message) {
  return "variables: " + std::string(message);
}

}  // namespace qm_mcp::presets
