// The built-in filler vocabulary of sixteen languages: hesitation sounds, discourse words that
// are fillers only in some places, short words whose doubling is a stumble, and the words people
// double on purpose. Japanese and Chinese transcripts may also start a phrase with a hesitation.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qm_core::logic::fillers {

// One language's lists, each holding the comparison forms of its words.
struct FillerLists {
  std::unordered_set<std::string> sounds{};        // fillers wherever they stand
  std::unordered_set<std::string> words{};         // fillers only where the context says so
  std::unordered_set<std::string> doubles{};       // said twice in a row: a stumble
  std::unordered_set<std::string> keep_doubled{};  // often said twice on purpose
};

// The comparison form of a word: its letters and digits (any script) and ASCII apostrophes,
// lower-cased; every other character dropped.
std::string normalise_word(std::string_view word);

// The table's code for a language name ("pt-BR", "Tagalog", "jpn"); none for a name it does not
// know. An absent or blank name is English.
std::optional<std::string_view> language_code(const std::optional<std::string>& language);

// The lists of a language; for a name without lists of its own, the English ones with the
// sounds of the table's entry for other languages ("uh", "uhh", "ehm"). Built once and shared
// read-only.
const FillerLists& lists_for(const std::optional<std::string>& language);

// One language's entry of the filler-word table: its code and its four lists in the order of
// `FillerLists`.
struct LanguageEntry {
  std::string_view code;
  std::array<std::vector<std::string>, 4> lists{};
};
using LanguageSets = std::unordered_map<std::string, FillerLists>;

// Stores the entry's four lists as sets under its code (replacing an earlier entry with that
// code); the first set also gets the humming sounds every language shares.
void language_sets(const LanguageEntry& entry, LanguageSets& sets);

// Each tests the comparison form of `word` in the lists of `language`: a hesitation sound, a
// discourse word, and a short common word (in the third list and not the fourth).
bool is_filler(const std::optional<std::string>& language, std::string_view word);
bool is_discourse_word(const std::optional<std::string>& language, std::string_view word);
bool is_common_word(const std::optional<std::string>& language, std::string_view word);

// Whether a Japanese or Chinese hesitation opens `text` with more words after it, and if so how
// many characters (code points: the hesitation and the punctuation after it) to cut off.
std::pair<bool, std::size_t> leading_hesitation(std::string_view text);

}  // namespace qm_core::logic::fillers
