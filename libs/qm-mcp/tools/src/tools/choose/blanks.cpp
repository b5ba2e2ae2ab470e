/*
 * Finds which text and list values of a preset end up as visible words, by building the preset in
 * a throwaway project with a marker in each value and searching the text clips for the markers.
 * Results are kept per preset and aspect for the life of the process. A scene's fill then gets an
 * empty string for each shown text value it lacks.
 */
#include "tools/choose/blanks.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/edit/document.hpp"
#include "tools/choose/items.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose {

using qm_core::catalog::presets::PresetEntry;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;

namespace {

// The key is the preset id with the formatted aspect, so the same preset is measured separately
// for each aspect. The lock guards the map.
struct ShownCache {
  std::mutex lock;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> shown;
};

ShownCache& shown_cache() {
  static ShownCache cache;
  return cache;
}

std::vector<std::string> measure_shown(const PresetEntry& item, const Aspect& aspect) {
  std::vector<const qm_core::catalog::presets::PresetValue*> blanks;
  for (const auto& v : item.values)
    if (v.kind == "text" || v.kind == "list") blanks.push_back(&v);
  std::vector<std::string> all;
  for (const auto* blank : blanks) all.push_back(blank->name);
  nlohmann::json values = nlohmann::json::object();
  for (auto& [name, marker] : blank_markers(all)) values[name] = std::move(marker);
  // A preset made by code is not built here: all its blanks count as shown, as they do when the
  // trial build fails.
  if (std::holds_alternative<qm_core::catalog::presets::how::Code>(item.how)) return all;
  auto built = trial_build(item.id, aspect, &values);
  if (!built) return all;
  std::string joined;
  bool first = true;
  for (const auto& clip : built->timeline.clips) {
    auto whole = text_clip_full_text(clip);
    if (!whole) continue;
    // The space keeps the words of neighbouring clips from running together into a false match.
    if (!first) joined.push_back(' ');
    joined += *whole;
    first = false;
  }
  const std::string lowered = text::lower(joined);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < blanks.size(); ++i)
    if (blank_marker_shown(lowered, i, blanks[i]->name)) out.push_back(blanks[i]->name);
  return out;
}

}  // namespace

// Applies the preset to a new project of its own, so no caller's project changes. None when the
// arguments don't read or the command fails; null values leave "values" out of the call.
std::optional<Project> trial_build(std::string_view item_id, const Aspect& aspect,
                                   const nlohmann::json* values) {
  Project scratch = qm_core::model::project::new_project("scratch");
  scratch.aspect = aspect;
  nlohmann::json args = nlohmann::json::object();
  args["preset_id"] = std::string(item_id);
  if (values) args["values"] = *values;
  auto call =
      qm_core::commands::CommandCall::from_args<qm_core::commands::preset::apply::PresetApply>(
          args);
  if (!call) return std::nullopt;
  qm_core::edit::Document document(std::move(scratch));
  if (!document.apply_single(*call)) return std::nullopt;
  return document.project();
}

std::vector<std::string> shown_text_blanks(const PresetEntry& item, const Aspect& aspect) {
  auto key = std::pair{item.id, aspect.fmt()};
  ShownCache& cache = shown_cache();
  {
    std::lock_guard hold(cache.lock);
    if (auto it = cache.shown.find(key); it != cache.shown.end()) return it->second;
  }
  // Measured without the lock, so a slow build doesn't hold up other lookups. Two threads may
  // measure the same key, and the later result replaces the earlier.
  std::vector<std::string> shown = measure_shown(item, aspect);
  {
    std::lock_guard hold(cache.lock);
    cache.shown.insert_or_assign(std::move(key), shown);
  }
  return shown;
}

void blank_shown_text(nlohmann::json& scene, const Aspect& aspect) {
  if (!scene.is_object()) return;
  auto id = scene.find("id");
  if (id == scene.end() || !id->is_string()) return;
  const PresetEntry* item = qm_core::catalog::presets::find(id->get_ref<const std::string&>());
  if (!item) return;
  const std::vector<std::string> shown = shown_text_blanks(*item, aspect);
  auto fill = scene.find("fill");
  if (fill == scene.end() || !fill->is_object() || item->values.empty() || shown.empty()) return;
  for (const auto& blank : item->values) {
    if (blank.kind != "text") continue;
    if (std::find(shown.begin(), shown.end(), blank.name) == shown.end()) continue;
    // Values already given stay: with "title" and "subtitle" shown and only "title" filled, just
    // "subtitle" is added as "".
    if (!fill->contains(blank.name)) (*fill)[blank.name] = "";
  }
}

}  // namespace qm_mcp::choose
