/*
 * Small helpers that turn template data into JSON or text for the builders, plus one that edits
 * the project. Most only read their arguments; record_template_use goes through the host to store
 * which template, seed, brief and fill a build used. That stored fill is what later scene edits
 * start from, so it runs only after a build has answered. nearest_joining_word carries the
 * caller's best match through the search, which lets the caller set the fallback and the distance
 * to beat.
 */
#include "tools/project_template/template_steps.hpp"

#include <array>
#include <cmath>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/project/project_set_template_use.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/rec/api.hpp"
#include "tools/json_access.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::project_template {

using nlohmann::json;

std::vector<std::string> split_list_text(const json& value) {
  std::vector<std::string> out;
  const auto keep = [&](std::string_view piece) {
    std::string t = text::trim(piece);
    if (!t.empty()) out.push_back(std::move(t));
  };
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    std::size_t from = 0;
    // Runs one step past the last character so the final piece is kept without a separator after
    // it. "a, b\n\nc" gives a, b and c.
    for (std::size_t i = 0; i <= s.size(); ++i)
      if (i == s.size() || s[i] == '\n' || s[i] == ',') {
        keep(std::string_view(s).substr(from, i - from));
        from = i + 1;
      }
  } else if (value.is_array()) {
    // Strings in an array are trimmed but not split, so an item may itself contain a comma.
    for (const json& item : value)
      if (item.is_string()) keep(item.get_ref<const std::string&>());
  }
  return out;
}

namespace {

std::string text_member(const json& entry, const char* name) {
  const json* m = tools::member(entry, name);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

}  // namespace

std::string lesson_scene_name(const tpl::ProjectTemplate& t, const json& entry) {
  const std::string role = text_member(entry, "role");
  for (const auto& s : t.scenes)
    if (s.role == role) return s.id;
  return role;
}

json lesson_scene_summaries(const json& scenes, std::span<const double> seconds,
                            const tpl::ProjectTemplate& t) {
  json rows = json::array();
  const std::size_t n = std::min(scenes.size(), seconds.size());
  for (std::size_t k = 0; k < n; ++k) {
    const json& entry = scenes[k];
    std::string shot = text_member(entry, "id");
    // An id the catalogue doesn't know is shown as it stands.
    if (const auto* item = qm_core::catalog::presets::find(shot)) shot = item->name;
    const json* says = tools::member(entry, "fill");
    const double s = seconds[k];
    rows.push_back(
        json{{"scene", lesson_scene_name(t, entry)},
             {"shot", std::move(shot)},
             {"says", says ? *says : json(nullptr)},
             {"seconds", std::isfinite(s) ? json(std::round(s * 10.0) / 10.0) : json(nullptr)}});
  }
  return rows;
}

std::string lesson_default_music() { return "minimal"; }

std::expected<json, std::string> record_template_use(const json& result,
                                                     const tpl::ProjectTemplate& t,
                                                     std::uint64_t seed, const std::string& brief,
                                                     const tpl::TemplateFill& fill,
                                                     ToolHost& host) {
  json report = answer_report(result);
  // value() throws on anything but an object, so the type is tested first. A report that is null
  // or has no "ok" counts as success, and the use is still recorded.
  if (report.is_object() && report.value("ok", true) == false) return report;
  qm_core::model::presentation::TemplateUse use;
  use.id = t.id;
  use.version = t.version;
  use.seed = seed;
  use.brief = brief;
  // Stored as a plain tree; it has to stay readable as a TemplateFill, because scene edits parse
  // it back.
  use.fill = qm_core::rec::to_tree(fill);
  if (auto done = apply_call(
          host, qm_core::commands::project::project_set_template_use::ProjectSetTemplateUse{use});
      !done)
    return std::unexpected(std::move(done.error()));
  return report;
}

JoiningWord nearest_joining_word(std::span<const std::string> words, std::size_t from,
                                 std::size_t to, std::size_t target, JoiningWord best) {
  static constexpr std::array<std::string_view, 9> joining = {
      "to", "so", "in", "and", "for", "with", "that", "from", "without"};
  // `to` may lie past the end of the words; the second test stops the loop there.
  for (std::size_t i = from; i < to && i < words.size(); ++i) {
    const std::string lowered = text::lower(words[i]);
    if (std::find(joining.begin(), joining.end(), lowered) == joining.end()) continue;
    // The indexes are unsigned, so the smaller is taken from the larger to avoid wrapping.
    const std::size_t d = i > target ? i - target : target - i;
    // On a tie the earlier word stays. In "Plan trips with friends and family" with target 3,
    // "with" at 2 and "and" at 4 are both 1 away, and index 2 is kept.
    if (d < best.distance) best = JoiningWord{d, i};
  }
  return best;
}

std::vector<std::string> clip_id_texts(std::span<const qm_core::model::clip::Clip> clips) {
  std::vector<std::string> out;
  out.reserve(clips.size());
  for (const auto& c : clips) out.push_back(c.id.to_string());
  return out;
}

}  // namespace qm_mcp::project_template

namespace qm_mcp::template_promo {

nlohmann::json keyframe_keys_json(std::span<const KeySpec> keys) {
  nlohmann::json out = nlohmann::json::array();
  for (const KeySpec& k : keys)
    out.push_back(nlohmann::json{
        {"time", k.time},
        {"value", std::isfinite(k.value) ? nlohmann::json(static_cast<double>(k.value))
                                         : nlohmann::json(nullptr)},
        {"easing", k.easing}});
  return out;
}

}  // namespace qm_mcp::template_promo
