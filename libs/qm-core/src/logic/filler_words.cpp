/*
 * Tells whether a spoken word is a filler sound, a word often used as filler, or one commonly said
 * twice by accident, for a given language. The language text is reduced to a table key, the key
 * picks an entry of three hash sets, and the word is looked up in one of them after
 * normalise_word. The sets are built from the literal rows on first use, with that same
 * normalisation applied to the listed words, so both sides of a lookup have one form. After that
 * the shared tables are read and not changed.
 */
#include "logic/filler_words.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "qm/core/text/utf8.hpp"

namespace qm_core::fillers {

namespace {

using Words = std::initializer_list<const char*>;

// `doubled` gets no set of its own; its words are taken out of `repeat`. The lists point into
// arrays that live as long as `rows` because Row is an aggregate; with a constructor taking Words
// they would dangle.
struct Row {
  const char* code;
  Words sounds;
  Words maybe;
  Words repeat;
  Words doubled;
};

// The last row, with the empty code, serves languages the table does not know.
const Row rows[] = {
    {"en",
     {"um", "uh", "uhm", "umm", "uhh", "er", "erm", "ah", "ahh", "hmm", "hm", "mm", "mhm", "eh",
      "ehh"},
     {"ano", "parang", "kasi", "yung", "'yung", "bale", "ganun", "like", "so", "basically",
      "actually", "literally", "right", "okay", "well"},
     {"i",   "the",  "a",    "an",   "to",   "and",   "we",   "it",   "you", "so",
      "my",  "this", "is",   "in",   "of",   "it's",  "i'm",  "but",  "on",  "for",
      "ang", "ng",   "sa",   "si",   "yung", "'yung", "ako",  "ka",   "ko",  "mo",
      "na",  "pa",   "kasi", "para", "ito",  "yun",   "dito", "kung", "pero"},
     {"that", "had", "very", "bye", "no", "yes", "go", "ha", "hey", "okay"}},
    {"es",
     {"eh", "ehh", "eeh", "ehm", "em", "emm", "um", "uh", "uhm"},
     {"este", "pues", "bueno", "entonces", "digamos", "tipo", "osea", "vale"},
     {},
     {}},
    {"pt",
     {"hã", "ãh", "ahn", "hum", "uhm", "ehm", "eh", "ehh"},
     {"tipo", "então", "né", "assim", "bom", "pronto"},
     {},
     {}},
    {"fr",
     {"euh", "euhh", "heu", "hum", "eh"},
     {"ben", "bah", "bon", "alors", "genre", "voilà", "quoi", "enfin", "hein"},
     {},
     {}},
    {"de",
     {"äh", "ähh", "ähm", "öh", "öhm", "ehm", "uhm"},
     {"also", "halt", "sozusagen", "quasi", "eh", "naja", "genau", "eigentlich"},
     {},
     {}},
    {"it",
     {"ehm", "ehmm", "eh", "ehh", "uhm"},
     {"cioè", "tipo", "allora", "praticamente", "insomma", "diciamo", "mah", "vabbè"},
     {},
     {}},
    {"nl", {"eh", "ehm", "euh", "uh", "uhm", "öhm"}, {"dus", "nou", "eigenlijk", "gewoon"}, {}, {}},
    {"ja",
     {"えーと", "えーっと", "えっと", "えっとー", "ええと", "えー", "えーー", "あー", "あーー",
      "あのー", "あのう", "うーん", "うーーん", "んー", "うー"},
     {"あの", "その", "まあ", "まぁ", "なんか"},
     {},
     {}},
    {"ko",
     {"음", "으음", "음음", "흠", "어어", "으"},
     {"어", "아", "저기", "그", "그러니까", "뭐", "약간", "이제"},
     {},
     {}},
    {"zh",
     {"嗯", "嗯嗯", "呃", "呃呃"},
     {"额", "那个", "那個", "这个", "這個", "就是", "就是说", "就是說", "然后", "然後"},
     {},
     {}},
    {"hi",
     {"अं", "अम्म", "उम्म", "हम्म", "ह्म्म", "umm", "uh"},
     {"मतलब", "यानी", "तो", "वो", "अच्छा", "बस", "matlab", "yaani", "toh", "accha"},
     {},
     {}},
    {"id",
     {"eh", "ehm", "em", "emm", "eee", "ee"},
     {"anu", "jadi", "gitu", "kayak", "terus", "nah"},
     {},
     {}},
    {"ru",
     {"э", "ээ", "эээ", "эм", "ээм", "мм", "ммм", "хм"},
     {"ну", "вот", "типа", "короче", "значит", "это"},
     {},
     {}},
    {"ar",
     {"امم", "اممم", "إمم", "إممم", "ممم", "مم", "ااا", "إإإ"},
     {"يعني", "طيب", "اه", "آه"},
     {},
     {}},
    {"fa",
     {"امم", "اممم", "آمم", "آممم", "ممم", "مم", "ااا", "آآآ", "اومم", "اهوم", "اوهوم"},
     {"یعنی", "يعني", "خب", "حالا", "اصلا", "اصلاً", "مثلا", "مثلاً", "چیزه", "دیگه", "والا"},
     {},
     {}},
    {"ur",
     {"امم", "اممم", "ہمم", "ہممم", "ممم", "مم", "ااا", "آآآ", "اومم", "umm", "uh"},
     {"مطلب", "یعنی", "يعني", "تو", "وہ", "اچھا", "بس", "خیر", "ویسے", "matlab", "yaani", "toh",
      "accha"},
     {},
     {}},
    {"", {"uh", "uhh", "ehm"}, {}, {}, {}},
};

// Codes and names that stand for a table key other than themselves.
const std::pair<const char*, const char*> aliases[] = {
    {"tl", "en"},       {"eng", "en"},       {"tgl", "en"},       {"fil", "en"},
    {"spa", "es"},      {"por", "pt"},       {"fra", "fr"},       {"fre", "fr"},
    {"deu", "de"},      {"ger", "de"},       {"ita", "it"},       {"nld", "nl"},
    {"dut", "nl"},      {"jpn", "ja"},       {"kor", "ko"},       {"zho", "zh"},
    {"chi", "zh"},      {"cmn", "zh"},       {"yue", "zh"},       {"hin", "hi"},
    {"ind", "id"},      {"rus", "ru"},       {"ara", "ar"},       {"fas", "fa"},
    {"per", "fa"},      {"urd", "ur"},       {"english", "en"},   {"tagalog", "en"},
    {"filipino", "en"}, {"spanish", "es"},   {"castilian", "es"}, {"portuguese", "pt"},
    {"french", "fr"},   {"german", "de"},    {"italian", "it"},   {"dutch", "nl"},
    {"flemish", "nl"},  {"japanese", "ja"},  {"korean", "ko"},    {"chinese", "zh"},
    {"mandarin", "zh"}, {"cantonese", "zh"}, {"hindi", "hi"},     {"indonesian", "id"},
    {"russian", "ru"},  {"arabic", "ar"},    {"persian", "fa"},   {"farsi", "fa"},
    {"urdu", "ur"},
};

using Set = std::unordered_set<std::string>;

// The sets may overlap: English "so" is in both `maybe` and `repeat`, so one word can pass two
// tests.
struct Entry {
  Set sounds, maybe, repeat;  // `repeat` already without the words that may be doubled
};

// Normalises while collecting, because lookups use the comparison form; duplicates collapse.
Set set_of(Words words) {
  Set out;
  for (const char* w : words) out.insert(normalise_word(w));
  return out;
}

// Built once on the first call and constant afterwards, so references to its entries stay valid
// while the program runs.
const std::unordered_map<std::string, Entry>& table() {
  static const std::unordered_map<std::string, Entry> built = [] {
    std::unordered_map<std::string, Entry> t;
    for (const Row& r : rows) {
      Entry e{set_of(r.sounds), set_of(r.maybe), set_of(r.repeat)};
      // Going through set_of puts the doubled words in the form `repeat` is stored in; erasing one
      // that is absent does nothing.
      for (const std::string& w : set_of(r.doubled)) e.repeat.erase(w);
      t.emplace(r.code, std::move(e));
    }
    return t;
  }();
  return built;
}

// A fixed list instead of isspace, so the result depends on no locale and the bytes of UTF-8 text,
// negative where char is signed, need no cast.
bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Example: " PT-br " is trimmed, cut at the hyphen to "PT" and lower-cased to "pt". No language
// gives "en", but blank or unknown text gives the empty key, whose row has a few sounds and
// nothing else.
std::string table_key(const std::optional<std::string>& language) {
  if (!language) return "en";
  std::string_view text = *language;
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  text = text.substr(0, text.find_first_of("_-"));
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // One step of lookup, with no chaining, so each alias must name a code that has a row.
  for (const auto& [from, to] : aliases)
    if (key == from) return to;
  if (!key.empty() && table().contains(key)) return key;
  return "";
}

const Entry& entry_for(const std::optional<std::string>& language) {
  const auto& t = table();
  const auto it = t.find(table_key(language));
  // The English fallback covers a key with no row, which happens if an alias names a code that
  // `rows` lacks.
  return it != t.end() ? it->second : t.at("en");
}

// Unicode letter classes and lower case from the C library's built-in UTF-8 character table;
// without it only ASCII is classified and other characters are kept as they are.
locale_t utf8_ctype() {
  // Created once and kept; a null result is cached too, and the loop in normalise_word tests for
  // it.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

// "Um..." becomes "um" and "It's," becomes "it's"; a word of ASCII punctuation alone becomes empty
// and matches no list.
std::string normalise_word(std::string_view word) {
  const locale_t loc = utf8_ctype();
  std::string out;
  std::size_t at = 0;
  while (at < word.size()) {
    // `next` must move `at` forward, since nothing else in the loop does.
    char32_t c = text::utf8::next(word, at);
    if (c == U'\'') {
      out += '\'';
      continue;
    }
    // ASCII is handled by hand, so it works the same with or without the locale.
    if (c < 0x80) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) continue;
      if (c >= 'A' && c <= 'Z') c = c - U'A' + U'a';
    } else if (loc) {
      const auto wide = static_cast<wint_t>(c);
      if (!iswalnum_l(wide, loc)) continue;
      c = static_cast<char32_t>(towlower_l(wide, loc));
    }
    text::utf8::append(out, c);
  }
  return out;
}

bool is_filler(const std::optional<std::string>& language, std::string_view word) {
  return entry_for(language).sounds.contains(normalise_word(word));
}

bool is_maybe_filler(const std::optional<std::string>& language, std::string_view word) {
  return entry_for(language).maybe.contains(normalise_word(word));
}

// Only the English row lists repeat words, so this is false for other languages.
bool is_repeat_word(const std::optional<std::string>& language, std::string_view word) {
  return entry_for(language).repeat.contains(normalise_word(word));
}

}  // namespace qm_core::fillers
