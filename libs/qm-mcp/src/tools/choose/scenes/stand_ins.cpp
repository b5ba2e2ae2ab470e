/*
 * Works out what a scene build needs from plain values: a project's clips and favourites, a
 * preset's blanks, the words of a text. shown_text_blanks is the shared base, so offered_blanks
 * and blank_shown_text agree on which words show. The fact check splits a text and its brief with
 * the same letter_runs, keeps the words is_fact_word accepts and reports those the brief lacks. No
 * state is kept between calls, and only blank_shown_text changes what it is given.
 */
#include "tools/choose/scenes/stand_ins.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/dispatch/command_reading.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose::scenes {

namespace presets = qm_core::catalog::presets;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;
using qm_core::model::clip::Clip;

ProjectFacts project_facts(const qm_core::model::project::Project& project) {
  ProjectFacts facts;
  for (const Clip& c : project.timeline.clips)
    if (c.preset_ref) facts.used.insert(c.preset_ref->id);
  if (const auto& brand = project.presentation.brand)
    facts.favourites.insert(brand->favourites.begin(), brand->favourites.end());
  // Folds the id's text into one number with wrapping unsigned arithmetic, so a project gets the
  // same variation in each run. An id text of "a" would give 7 * 31 + 97 = 314.
  std::uint64_t v = 7;
  for (unsigned char b : project.id.to_string()) v = v * 31 + b;
  facts.variation = v;
  return facts;
}

std::vector<std::string> favourite_keys_by_prefix(const std::set<std::string>& favourites,
                                                  std::string_view prefix) {
  std::vector<std::string> out;
  // A key equal to the prefix is kept as an empty string; with the prefix "a:", the key "a:b"
  // gives "b".
  for (const std::string& key : favourites)
    if (key.starts_with(prefix)) out.push_back(key.substr(prefix.size()));
  return out;
}

std::expected<qm_core::commands::CommandCall, std::string> command_call(std::string_view name,
                                                                        const json& args) {
  auto call = dispatch::read_command(name, args);
  if (!call) return std::unexpected(fmt::format("{}: {}", name, call.error()));
  return std::move(*call);
}

namespace {

std::string step_core(std::string_view step) {
  std::string s = text::trim(step);
  while (!s.empty() && (s.back() == '!' || s.back() == ',' || s.back() == '.')) s.pop_back();
  return s;
}

}  // namespace

// The steps "Add water." and "Stir well!" give "Add water, then stir well". With a single step,
// front and back are the same one and it appears twice.
std::string first_then_last(const std::vector<std::string>& steps) {
  if (steps.empty()) return {};
  const std::string a = step_core(steps.front());
  std::string b = step_core(steps.back());
  // Two or more ASCII capitals, as in "Open the API", suggest an acronym or a name, so such a last
  // step keeps its case. Otherwise only its first character is lowered.
  const auto capitals = std::count_if(b.begin(), b.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (capitals < 2 && !b.empty()) {
    std::size_t at = 0;
    // next moves `at` past the whole first character, so a letter of several bytes is lowered as
    // one and substr starts on a character boundary.
    const char32_t first = utf8::next(b, at);
    std::string lowered_first;
    utf8::append(lowered_first, first);
    b = text::lower(lowered_first) + b.substr(at);
  }
  std::string out = a + ", then " + b;
  // The limit counts characters, not bytes, and exactly 80 still passes. A longer line is dropped
  // whole instead of being cut in mid-sentence.
  return text::char_count(out) > 80 ? std::string{} : out;
}

std::vector<std::string> shown_text_blanks(const presets::PresetEntry& item,
                                           const qm_core::model::project::Aspect&) {
  // Without a trial of the item at the aspect, every text and list blank counts as shown.
  std::vector<std::string> out;
  for (const auto& v : item.values)
    if (v.kind == "text" || v.kind == "list") out.push_back(v.name);
  return out;
}

// Kind and name must both match, so a number blank named "size" is not taken for a counter.
bool is_number_blank(const presets::PresetValue& value) {
  if (value.kind != "number_list" && value.kind != "number") return false;
  for (const char* n : {"from", "value", "values", "number", "was", "now"})
    if (value.name == n) return true;
  return false;
}

std::vector<std::string> offered_blanks(const presets::PresetEntry& item,
                                        const qm_core::model::project::Aspect& aspect) {
  const auto shown = shown_text_blanks(item, aspect);
  std::vector<std::string> out;
  for (const auto& v : item.values) {
    const bool pictures = v.kind == "image" || v.kind == "images" || v.kind == "media_list";
    const bool listed = std::find(shown.begin(), shown.end(), v.name) != shown.end();
    if (!pictures && !listed && !is_number_blank(v)) continue;
    // A blank "items" with a maximum of 4 becomes "items (up to 4)". These strings are therefore
    // for reading and can't be looked up as blank names.
    out.push_back(v.max ? fmt::format("{} (up to {:.0f})", v.name, *v.max) : v.name);
  }
  return out;
}

// Each early return leaves the scene untouched: not an object, no string id, an unknown preset, or
// no fill object to write into.
void blank_shown_text(json& scene, const qm_core::model::project::Aspect& aspect) {
  if (!scene.is_object()) return;
  auto id = scene.find("id");
  if (id == scene.end() || !id->is_string()) return;
  const presets::PresetEntry* item = presets::find(id->get_ref<const std::string&>());
  if (!item) return;
  auto fill = scene.find("fill");
  if (fill == scene.end() || !fill->is_object() || item->values.empty()) return;
  const auto shown = shown_text_blanks(*item, aspect);
  for (const auto& v : item->values) {
    // The shown blanks include lists, but only text blanks get the empty string. A key already in
    // the fill is kept whatever its value, even null.
    if (v.kind != "text" || fill->contains(v.name)) continue;
    if (std::find(shown.begin(), shown.end(), v.name) != shown.end()) (*fill)[v.name] = "";
  }
}

// Searches the lowered text for each entry anywhere, also inside longer words: "10K+ installs"
// matches through "k+", while a bare "12" doesn't match.
bool reads_as_statistic(std::string_view text) {
  static constexpr std::array<std::string_view, 21> words{
      "%",        "thousand",  "million",   "billion", "trillion", "percent",      "per cent",
      "users",    "people",    "customers", "every day", "a day",  "per day",      "a year",
      "per year", "registered", "worldwide", "m+",      "k+",       "times faster", "x faster"};
  const std::string lowered = text::lower(text);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return lowered.find(w) != std::string::npos; });
}

namespace {

// Maximal runs of letters and digits.
std::vector<std::string> letter_runs(std::string_view text) {
  std::vector<std::string> out;
  std::string run;
  // Goes by characters rather than bytes, so accented letters stay inside their run. "3.5 million"
  // gives "3", "5" and "million".
  for (char32_t c : text::chars(text)) {
    if (text::is_alphabetic(c) || text::is_numeric(c)) {
      utf8::append(run, c);
    } else if (!run.empty()) {
      out.push_back(std::move(run));
      // A moved-from string has an unspecified value, so it is cleared before the next run begins.
      run.clear();
    }
  }
  if (!run.empty()) out.push_back(std::move(run));
  return out;
}

// Needs the word in its original case, since the acronym test looks for capitals. That test is
// ASCII only and asks for two letters, so "A" alone is no fact word; any digit is enough, as in
// "4K".
bool is_fact_word(const std::string& word) {
  if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  if (word.size() >= 2 &&
      std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return true;
  const std::string lowered = text::lower(word);
  for (const char* w : {"thousands", "countless", "hundreds", "millions", "billions", "dozens"})
    if (lowered == w) return true;
  return false;
}

}  // namespace

// Compares whole words lower-cased but returns them as written. With "Over 500 NASA engineers" and
// the brief "nasa engineers", only "500" is returned. A word that occurs twice in the text is
// returned twice.
std::vector<std::string> fact_words_missing_from(std::string_view text,
                                                 std::string_view lowered_brief) {
  const auto brief_words = letter_runs(lowered_brief);
  std::vector<std::string> out;
  for (auto& word : letter_runs(text)) {
    if (!is_fact_word(word)) continue;
    const std::string lowered = text::lower(word);
    if (std::find(brief_words.begin(), brief_words.end(), lowered) == brief_words.end())
      out.push_back(std::move(word));
  }
  return out;
}

// Takes two passes because a group member may stand before the clip that carries the preset id.
// The first gathers the groups, the second keeps the clips in their given order, each once.
std::vector<Clip> preset_clips(const std::vector<Clip>& clips, std::string_view preset_id) {
  std::vector<std::string> groups;
  for (const Clip& c : clips)
    if (c.preset_ref && c.preset_ref->id == preset_id && c.group)
      groups.push_back(c.group->id.to_string());
  std::vector<Clip> out;
  for (const Clip& c : clips) {
    const bool placed = c.preset_ref && c.preset_ref->id == preset_id;
    const bool grouped =
        c.group && std::find(groups.begin(), groups.end(), c.group->id.to_string()) != groups.end();
    if (placed || grouped) out.push_back(c);
  }
  return out;
}

std::optional<Look> pick_look(const std::optional<std::string>&, std::string_view, std::uint64_t) {
  return std::nullopt;
}

}  // namespace qm_mcp::choose::scenes
