/*
 * Checks scene words against the person's brief, and looks up saved presets by scene id. One check
 * finds wording that sounds like a statistic, another lists facts the brief asks for without any
 * figure, and a third splits filled text into words and keeps the figures, acronyms and vague
 * amounts that the brief lacks. The last one relies on word_absent_from for whole-word comparison.
 * None of the checks changes its input or fails.
 */
#include "tools/choose/scenes/brief_checks.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "qm/core/text/utf8.hpp"
#include "tools/choose/items.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose::scenes {

using nlohmann::json;

namespace {

// These are searched in lower-cased text, so entries must be lower case: "10K+" is caught by "k+".
constexpr std::array<std::string_view, 21> kFigureWords{
    "thousand", "million",    "billion",   "trillion",  "%",     "percent",      "per cent",
    "users",    "people",     "customers", "every day", "a day", "per day",      "a year",
    "per year", "registered", "worldwide", "m+",        "k+",    "times faster", "x faster"};

constexpr std::array<std::string_view, 8> kFactKeywords{
    "rating", "review", "users", "customers", "downloads", "price", "testimonial", "how many"};

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Matches parts of words, and a bare number isn't enough: "50% faster" is a claim through "%",
// while "24 hours" is not.
bool has_stat_claim(std::string_view text) {
  const std::string lowered = text::lower(text);
  return std::any_of(kFigureWords.begin(), kFigureWords.end(),
                     [&](std::string_view w) { return lowered.find(w) != std::string::npos; });
}

json missing_fact_notes(std::string_view brief) {
  json notes = json::array();
  const std::string lowered = text::lower(brief);
  // One ASCII digit anywhere in the brief counts as a figure given and suppresses all the notes.
  if (std::any_of(lowered.begin(), lowered.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return notes;
  // One note for each keyword found, in list order: "how many users" gives a note for "users" and
  // then one for "how many".
  for (std::string_view keyword : kFactKeywords) {
    if (lowered.find(keyword) == std::string::npos) continue;
    notes.push_back(json{{"do", "They asked for \"" + std::string(keyword) +
                                    "\" but gave no figure, so it's not in the video. Ask them "
                                    "for it."},
                         {"rule", "missing_fact"}});
  }
  return notes;
}

namespace {

// Maximal runs of letters and digits.
std::vector<std::string> letter_runs(std::string_view text) {
  std::vector<std::string> out;
  std::string run;
  for (char32_t c : text::chars(text)) {
    if (text::is_alphabetic(c) || text::is_numeric(c)) {
      qm_core::text::utf8::append(run, c);
    } else if (!run.empty()) {
      out.push_back(std::move(run));
      // A moved-from string has no specified content, so it is cleared before the next run starts.
      run.clear();
    }
  }
  if (!run.empty()) out.push_back(std::move(run));
  return out;
}

// "10K" passes by its digit, "API" by its capitals and "Dozens" by the list; a lone "A" or "I" is
// no acronym. The capitals are tested before lower-casing, which would erase them.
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

// For "10K teams use our API" and the brief "an api for teams" the result is "10K" alone. A
// repeated word is returned each time it occurs.
std::vector<std::string> fact_words_missing_from(std::string_view text,
                                                 std::string_view lowered_brief) {
  std::vector<std::string> out;
  for (auto& word : letter_runs(text))
    if (is_fact_word(word) && word_absent_from(lowered_brief, word)) out.push_back(std::move(word));
  return out;
}

std::optional<presets::SavedPreset> find_saved_preset(
    std::string_view id, const std::vector<presets::SavedPreset>& saved) {
  // The prefix itself must match in case, unlike the name after it; the first preset with that
  // name wins.
  constexpr std::string_view prefix = "saved:";
  if (!id.starts_with(prefix)) return std::nullopt;
  const std::string_view name = id.substr(prefix.size());
  for (const presets::SavedPreset& s : saved)
    if (ascii_iequal(s.preset.name, name)) return s;
  return std::nullopt;
}

std::optional<presets::SavedPreset> find_saved_preset(std::string_view id) {
  // Tested here as well so that the saved presets are fetched only for ids that can name one.
  if (!id.starts_with("saved:")) return std::nullopt;
  return find_saved_preset(id, presets::saved_presets());
}

}  // namespace qm_mcp::choose::scenes
