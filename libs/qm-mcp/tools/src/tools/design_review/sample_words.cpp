/*
 * Walks the timeline's clips and gathers the catalogue fields that still fall back to their
 * built-in default. Each distinct pair of preset id and set values is looked up once, then its
 * text, list and fact-carrying number fields are checked against what the clip sets. The overload
 * without a catalogue runs the same check on the built-in one.
 */
#include "tools/design_review/sample_words.hpp"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"

namespace qm_mcp::design_review {

namespace presets = qm_core::catalog::presets;

bool is_sample_number(const presets::PresetValue& value) {
  if (value.kind != "number" && value.kind != "number_list") return false;
  for (const char* name : {"was", "now", "from", "value", "values", "number"})
    if (value.name == name) return true;
  return false;
}

std::vector<std::string> sample_words(const qm_core::model::project::Project& project,
                                      const presets::Catalogue& catalogue) {
  std::vector<std::string> lines;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& clip : project.timeline.clips) {
    if (!clip.preset_ref) continue;
    const auto& ref = *clip.preset_ref;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [name, value] : ref.values) values[name] = value.get();
    // The values are dumped as text for the key; a json object keeps its names sorted, so equal
    // values give equal text. The replace handler keeps invalid UTF-8 from throwing.
    if (!seen.emplace(ref.id, values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
             .second)
      continue;
    const presets::PresetEntry* item = catalogue.find(ref.id);
    if (!item) continue;
    for (const presets::PresetValue& v : item->values) {
      if (v.kind != "text" && v.kind != "list" && !is_sample_number(v)) continue;
      const nlohmann::json& sample = v.default_value.get();
      if (sample.is_null()) continue;
      if (sample.is_string() &&
          qm_core::text::utf8::trim_white_space(sample.get_ref<const std::string&>()).empty())
        continue;
      // Presence of the name is what counts: a value the clip sets itself is left out even if it
      // equals the sample.
      if (ref.values.contains(v.name)) continue;
      lines.push_back(item->name + " " + v.label + " (" +
                      sample.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")");
    }
  }
  return lines;
}

std::vector<std::string> sample_words(const qm_core::model::project::Project& project) {
  return sample_words(project, presets::builtin());
}

}  // namespace qm_mcp::design_review
