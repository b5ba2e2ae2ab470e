// The filler-word table: for each language the hesitation sounds that mark a transcript word as
// a filler, and the discourse words, a softer class. Sixteen languages and an entry for every
// other language (the empty code) holding only "uh", "uhh" and "ehm". The lookups are
// logic::fillers, which reads this table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qm_core::catalog {

struct FillerEntry {
  std::unordered_set<std::string> hesitation;  // comparison forms
  std::unordered_set<std::string> discourse;
};

// Built once from fixed tables; keyed by language code, the last key the empty code.
const std::unordered_map<std::string, FillerEntry>& filler_word_table();

// The comparison form of a word: its letters and digits (any script) and ASCII apostrophes,
// lower-cased; every other character dropped ("Um," is "um").
std::string filler_comparison_form(std::string_view word);

// A language name trimmed, cut at its first "_" or "-" and lower-cased ("EN-us" is "en").
std::string language_name_key(std::string_view name);

// The table key of a transcript language: "en" without one; the code that a two- or
// three-letter code or an English language name stands for; otherwise the empty code.
std::string_view filler_table_key(const std::optional<std::string>& language);

}  // namespace qm_core::catalog
