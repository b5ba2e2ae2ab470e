/*
 * Tells whether a transcript word is a hesitation, a discourse word or a short word whose doubling
 * is a stumble, by the language spoken. The sets are built once, on first use, from the
 * catalogue's table joined with the rows below, and a lookup puts the word through normalise_word
 * before searching them. A language without sets of its own gets the ones under the empty key.
 * Splitting a hesitation off the front of a longer word takes another path: it compares raw code
 * points with the Japanese and Chinese sounds and asks for no language.
 */
#include "logic/filler_words.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "qm/core/catalog/filler_words.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic::fillers {

namespace {

using Words = std::initializer_list<const char*>;

// Each code needs an entry in the catalogue's table, because table() fetches it with at(). Words
// only views its strings: the arrays behind it last because rows is a brace-initialised global,
// and a Row copied from a local one would be left dangling.
struct Row {
  const char* code;
  Words doubles;
  Words keep_doubled;
};

// The hesitation sounds and discourse words of each language come from the filler-word table;
// these are the short words whose doubling is a stumble and the words people double on purpose.
// The English lists also hold the function words of Tagalog (Taglish speech).
const Row rows[] = {
    {"en",
     {"i",   "the",  "a",    "an",   "to",   "and",   "we",   "it",   "you", "so",
      "my",  "this", "is",   "in",   "of",   "it's",  "i'm",  "but",  "on",  "for",
      "ang", "ng",   "sa",   "si",   "yung", "'yung", "ako",  "ka",   "ko",  "mo",
      "na",  "pa",   "kasi", "para", "ito",  "yun",   "dito", "kung", "pero"},
     {"that", "had", "very", "bye", "no", "yes", "go", "ha", "hey", "okay"}},
    {"es",
     {"el", "la",  "los", "las", "de",  "que", "y",    "en", "yo", "lo",
      "un", "una", "es",  "se",  "con", "por", "para", "mi", "me", "te"},
     {"no", "sí", "si", "ya", "muy", "adiós", "chao"}},
    {"pt",
     {"o", "a", "os", "as", "de", "que", "e", "eu", "em", "uma", "se", "no", "na", "com", "por",
      "para", "meu"},
     {"não", "sim", "já", "tchau", "muito"}},
    {"fr",
     {"le", "la", "les", "de", "des", "que", "et", "je", "un", "une", "il", "elle", "on", "en",
      "ce", "c'est", "est", "à", "pour"},
     {"non", "oui", "très", "si", "bon", "ouais"}},
    {"de",
     {"ich", "und", "wir", "ein", "eine", "es", "ist", "mit", "auf", "zu", "in"},
     {"ja", "nein", "sehr", "tschüss", "so"}},
    {"it",
     {"il", "la", "lo", "le", "di", "che", "e", "io", "un", "una", "in", "per", "con"},
     {"no", "sì", "si", "ciao", "molto", "piano"}},
    {"nl",
     {"de", "het", "een", "ik", "en", "we", "is", "in", "van"},
     {"ja", "nee", "heel", "doei", "dat"}},
    {"ja", {}, {}},
    {"ko", {"저", "제가", "나", "내가", "우리", "이"}, {"네", "아니", "진짜", "빨리", "천천히"}},
    {"zh", {}, {}},
    {"hi", {"मैं", "और", "ये", "यह", "कि", "है", "में", "का", "की", "के", "हम"}, {"हाँ", "नहीं", "बहुत"}},
    {"id",
     {"saya", "aku", "dan", "di", "yang", "ini", "itu", "ke", "kita", "kami", "ada"},
     {"ya", "iya", "tidak", "nggak", "oke"}},
    {"ru",
     {"я", "и", "в", "на", "мы", "он", "она", "что"},
     {"да", "нет", "очень", "пока", "ну", "так"}},
    {"ar", {"في", "من", "على", "انا", "أنا", "هذا", "ان", "إن"}, {"لا", "نعم", "جدا"}},
    {"fa",
     {"من", "ما", "این", "آن", "اون", "که", "از", "با", "برای", "و", "یا", "یک", "یه", "را"},
     {"نه", "بله", "آره", "خیلی", "کم", "آرام", "تند", "به"}},
    {"ur",
     {"میں", "اور", "یہ", "کہ", "ہے", "کا", "کی", "کے", "کو", "سے", "ہم"},
     {"ہاں", "نہیں", "بہت", "جی", "آہستہ", "جلدی"}},
};

// Every language's hesitation sounds also hold these.
constexpr const char* shared_sounds[] = {"hmm", "hm", "mm", "mmm", "mhm"};

// Stored in the form the lookups search for; a word kept as typed could be missed.
std::vector<std::string> list_of(Words words) {
  std::vector<std::string> out;
  for (const char* w : words) out.push_back(normalise_word(w));
  return out;
}

// Copies the catalogue's words as they are, so they match only if they already have the form
// normalise_word gives. Their order doesn't matter, as they end up in sets.
std::vector<std::string> list_of(const std::unordered_set<std::string>& words) {
  return {words.begin(), words.end()};
}

const LanguageSets& table() {
  static const LanguageSets built = [] {
    LanguageSets t;
    for (const Row& r : rows) {
      const catalog::FillerEntry& entry = catalog::filler_word_table().at(r.code);
      language_sets(LanguageEntry{r.code,
                                  {list_of(entry.hesitation), list_of(entry.discourse),
                                   list_of(r.doubles), list_of(r.keep_doubled)}},
                    t);
    }
    // A language the table doesn't know reads the English lists (speech in an unlisted
    // language still says "um"), with the few sounds kept for every other language added.
    FillerLists other = t.at("en");
    for (const std::string& s : catalog::filler_word_table().at("").hesitation)
      other.sounds.insert(s);
    // The empty key is the one lists_for falls back to, so it must exist whatever the rows hold.
    t.insert_or_assign("", std::move(other));
    return t;
  }();
  return built;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t at = 0;
  while (at < text.size()) out.push_back(text::utf8::next(text, at));
  return out;
}

// True for empty text too, so language_code treats "" like a missing language.
bool blank(std::string_view text) {
  return std::ranges::all_of(code_points(text), text::utf8::is_white_space);
}

// The hesitations of Japanese and Chinese that may open a longer transcript word, as code
// points, longest first.
const std::vector<std::vector<char32_t>>& phrase_hesitations() {
  static const std::vector<std::vector<char32_t>> built = [] {
    std::vector<std::vector<char32_t>> out;
    for (const char* code : {"ja", "zh"})
      for (const std::string& s : catalog::filler_word_table().at(code).hesitation)
        out.push_back(code_points(s));
    // Longest first lets leading_hesitation stop at its first match and still take the longest.
    // Ties go by code point, which keeps the order fixed though the sounds come from unordered
    // sets.
    std::ranges::sort(out, [](const auto& a, const auto& b) {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return out;
  }();
  return built;
}

// The long vowel mark U+30FC is left out because it can be part of a hesitation itself;
// leading_hesitation skips it only after a match.
bool phrase_mark(char32_t c) {
  return c == U',' || c == U'\u2026' || c == U'\u3001' || c == U'\u3002' || c == U'\uFF0C';
}

}  // namespace

std::string normalise_word(std::string_view word) { return catalog::filler_comparison_form(word); }

// The bindings follow the order of the entry's lists: sounds, discourse words, doubles, words kept
// doubled. A second entry with the same code replaces the first and doesn't merge with it.
void language_sets(const LanguageEntry& entry, LanguageSets& sets) {
  const auto& [sounds, words, common, not_common] = entry.lists;
  FillerLists lists{{sounds.begin(), sounds.end()},
                    {words.begin(), words.end()},
                    {common.begin(), common.end()},
                    {not_common.begin(), not_common.end()}};
  for (const char* s : shared_sounds) lists.sounds.insert(s);
  sets.insert_or_assign(std::string(entry.code), std::move(lists));
}

// No language, or a blank one, means English, while a language the catalogue has no key for gives
// nothing, which lists_for turns into the fallback sets.
std::optional<std::string_view> language_code(const std::optional<std::string>& language) {
  if (!language || blank(*language)) return "en";
  const std::string_view key = catalog::filler_table_key(language);
  if (key.empty()) return std::nullopt;
  return key;
}

const FillerLists& lists_for(const std::optional<std::string>& language) {
  const auto& t = table();
  const auto code = language_code(language);
  const auto it = t.find(std::string(code.value_or("")));
  // Also catches a code the catalogue knows but rows doesn't. The reference is into the static
  // table and stays valid.
  return it != t.end() ? it->second : t.at("");
}

bool is_filler(const std::optional<std::string>& language, std::string_view word) {
  return lists_for(language).sounds.contains(normalise_word(word));
}

bool is_discourse_word(const std::optional<std::string>& language, std::string_view word) {
  return lists_for(language).words.contains(normalise_word(word));
}

bool is_common_word(const std::optional<std::string>& language, std::string_view word) {
  const FillerLists& lists = lists_for(language);
  const std::string form = normalise_word(word);
  // The kept words win over the doubles. "no" is a stumble when doubled in Portuguese, where it is
  // among the doubles, but not in English, where it is kept.
  return lists.doubles.contains(form) && !lists.keep_doubled.contains(form);
}

// Returns whether a hesitation opens the text with something after it, and where that rest begins,
// counted in code points and not bytes. Without such a split, empty text included, the result is
// false and 0.
std::pair<bool, std::size_t> leading_hesitation(std::string_view text) {
  const std::vector<char32_t> cps = code_points(text);
  const auto& hesitations = phrase_hesitations();
  std::vector<char32_t> trimmed = cps;
  while (!trimmed.empty() && phrase_mark(trimmed.back())) trimmed.pop_back();
  // A word that is nothing but a hesitation and marks has no rest to split off. Without this
  // check, if AB and ABC were both listed, the text ABC would pass over ABC as not shorter, match
  // AB and be split at 2.
  if (std::ranges::find(hesitations, trimmed) != hesitations.end()) return {false, 0};
  for (const std::vector<char32_t>& h : hesitations) {
    // The size test comes first because std::equal would otherwise read past the end of a shorter
    // text.
    if (h.size() >= cps.size() || !std::equal(h.begin(), h.end(), cps.begin())) continue;
    // Marks and drawn-out vowels after the sound go with it. A sound of 2, one comma and 3 more
    // code points give true and 3; if only marks follow, the text runs out and the answer is false
    // and 0, with no shorter sound tried.
    std::size_t at = h.size();
    while (at < cps.size() && (phrase_mark(cps[at]) || cps[at] == U'\u30FC')) ++at;
    return {at < cps.size(), at < cps.size() ? at : 0};
  }
  return {false, 0};
}

}  // namespace qm_core::logic::fillers
