/*
 * Holds the filler words of several languages and the rules for comparing spoken words with them.
 * A language name goes through `language_name_key` and `filler_table_key` to become a key of
 * `filler_word_table`, whose entry has one set of hesitations and one of discourse words. The sets
 * are stored in the form that `filler_comparison_form` gives, so a word must be put through the
 * same function before it is looked up.
 */
#include "qm/core/catalog/filler_words.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "qm/core/text/utf8.hpp"

namespace qm_core::catalog {

namespace {

using Words = std::initializer_list<const char*>;

// One language's words as people write them. The two lists stay apart because a word can be a
// plain hesitation in one language and a discourse word in another: "eh" is the first in Spanish
// and the second in German.
struct Row {
  const char* code;
  Words hesitation;
  Words discourse;
};

// The English entry also holds the fillers of Tagalog (Taglish speech).
const Row rows[] = {
    {"en",
     {"um", "uh", "uhm", "umm", "uhh", "er", "erm", "ah", "ahh", "hmm", "hm", "mm", "mhm", "eh",
      "ehh"},
     {"ano", "parang", "kasi", "yung", "'yung", "bale", "ganun", "like", "so", "basically",
      "actually", "literally", "right", "okay", "well"}},
    {"es",
     {"eh", "ehh", "eeh", "ehm", "em", "emm", "um", "uh", "uhm"},
     {"este", "pues", "bueno", "entonces", "digamos", "tipo", "osea", "vale"}},
    {"pt",
     {"hã", "ãh", "ahn", "hum", "uhm", "ehm", "eh", "ehh"},
     {"tipo", "então", "né", "assim", "bom", "pronto"}},
    {"fr",
     {"euh", "euhh", "heu", "hum", "eh"},
     {"ben", "bah", "bon", "alors", "genre", "voilà", "quoi", "enfin", "hein"}},
    {"de",
     {"äh", "ähh", "ähm", "öh", "öhm", "ehm", "uhm"},
     {"also", "halt", "sozusagen", "quasi", "eh", "naja", "genau", "eigentlich"}},
    {"it",
     {"ehm", "ehmm", "eh", "ehh", "uhm"},
     {"cioè", "tipo", "allora", "praticamente", "insomma", "diciamo", "mah", "vabbè"}},
    {"nl", {"eh", "ehm", "euh", "uh", "uhm", "öhm"}, {"dus", "nou", "eigenlijk", "gewoon"}},
    {"ja",
     {"えーと", "えーっと", "えっと", "えっとー", "ええと", "えー", "えーー", "あー", "あーー",
      "あのー", "あのう", "うーん", "うーーん", "んー", "うー"},
     {"あの", "その", "まあ", "まぁ", "なんか"}},
    {"ko",
     {"음", "으음", "음음", "흠", "어어", "으"},
     {"어", "아", "저기", "그", "그러니까", "뭐", "약간", "이제"}},
    {"zh",
     {"嗯", "嗯嗯", "呃", "呃呃"},
     {"额", "那个", "那個", "这个", "這個", "就是", "就是说", "就是說", "然后", "然後"}},
    {"hi",
     {"अं", "अम्म", "उम्म", "हम्म", "ह्म्म", "umm", "uh"},
     {"मतलब", "यानी", "तो", "वो", "अच्छा", "बस", "matlab", "yaani", "toh", "accha"}},
    {"id",
     {"eh", "ehm", "em", "emm", "eee", "ee"},
     {"anu", "jadi", "gitu", "kayak", "terus", "nah"}},
    {"ru",
     {"э", "ээ", "эээ", "эм", "ээм", "мм", "ммм", "хм"},
     {"ну", "вот", "типа", "короче", "значит", "это"}},
    {"ar", {"امم", "اممم", "إمم", "إممم", "ممم", "مم", "ااا", "إإإ"}, {"يعني", "طيب", "اه", "آه"}},
    {"fa",
     {"امم", "اممم", "آمم", "آممم", "ممم", "مم", "ااا", "آآآ", "اومم", "اهوم", "اوهوم"},
     {"یعنی", "يعني", "خب", "حالا", "اصلا", "اصلاً", "مثلا", "مثلاً", "چیزه", "دیگه", "والا"}},
    {"ur",
     {"امم", "اممم", "ہمم", "ہممم", "ممم", "مم", "ااا", "آآآ", "اومم", "umm", "uh"},
     {"مطلب", "یعنی", "يعني", "تو", "وہ", "اچھا", "بس", "خیر", "ویسے", "matlab", "yaani", "toh",
      "accha"}},
    {"", {"uh", "uhh", "ehm"}, {}},
};

// The spellings that lead to one table code. They are compared with a lower-case key that has no
// region part, so they must be written in that form themselves.
struct Names {
  const char* code;
  Words names;
};

const Names language_names[] = {
    {"en", {"en", "tl", "eng", "tgl", "fil", "english", "tagalog", "filipino"}},
    {"es", {"es", "spa", "spanish", "castilian"}},
    {"pt", {"pt", "por", "portuguese"}},
    {"fr", {"fr", "fra", "fre", "french"}},
    {"de", {"de", "deu", "ger", "german"}},
    {"it", {"it", "ita", "italian"}},
    {"nl", {"nl", "nld", "dut", "dutch", "flemish"}},
    {"ja", {"ja", "jpn", "japanese"}},
    {"ko", {"ko", "kor", "korean"}},
    {"zh", {"zh", "zho", "chi", "cmn", "yue", "chinese", "mandarin", "cantonese"}},
    {"hi", {"hi", "hin", "hindi"}},
    {"id", {"id", "ind", "indonesian"}},
    {"ru", {"ru", "rus", "russian"}},
    {"ar", {"ar", "ara", "arabic"}},
    {"fa", {"fa", "fas", "per", "farsi", "persian"}},
    {"ur", {"ur", "urd", "urdu"}},
};

// Unicode letter classes and lower case from the C library's built-in UTF-8 character table;
// without it only ASCII is classified and other characters are kept as they are.
locale_t utf8_ctype() {
  // Made once, on the first call, and kept for the life of the program; a failed attempt is kept
  // too. It's passed to the `_l` functions directly, so the program's own locale is neither needed
  // nor changed.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// ASCII is handled without the locale, so it works even when the locale couldn't be made. Other
// characters map one to one, for example U+00C4 to U+00E4.
char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - U'A' + U'a';
  if (c < 0x80) return c;
  const locale_t loc = utf8_ctype();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

// Both the listed words and the words looked up pass through the same form, so a character it
// drops is missing on both sides and the match still holds.
std::unordered_set<std::string> set_of(Words words) {
  std::unordered_set<std::string> out;
  for (const char* w : words) out.insert(filler_comparison_form(w));
  return out;
}

}  // namespace

const std::unordered_map<std::string, FillerEntry>& filler_word_table() {
  static const std::unordered_map<std::string, FillerEntry> table = [] {
    std::unordered_map<std::string, FillerEntry> t;
    // `emplace` keeps the first row of a code, so a second row with the same code would have no
    // effect; more words belong in the existing row.
    for (const Row& r : rows)
      t.emplace(r.code, FillerEntry{set_of(r.hesitation), set_of(r.discourse)});
    return t;
  }();
  return table;
}

// Keeps letters, digits and the ASCII apostrophe, drops other characters and lowers the case:
// "Uh-Huh!" becomes "uhhuh". The apostrophe stays, so "'yung" and "yung" are two different forms,
// which is why the table lists both. A word made of punctuation alone gives an empty string.
std::string filler_comparison_form(std::string_view word) {
  const locale_t loc = utf8_ctype();
  std::string out;
  std::size_t at = 0;
  while (at < word.size()) {
    const char32_t c = text::utf8::next(word, at);
    if (c == U'\'') {
      out += '\'';
      continue;
    }
    if (c < 0x80) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) continue;
    } else if (loc && !iswalnum_l(static_cast<wint_t>(c), loc)) {
      continue;
    }
    text::utf8::append(out, lower(c));
  }
  return out;
}

// Trims white space, cuts at the first `_` or `-` and lowers the case, so " pt-BR " and "PT_pt"
// both give "pt".
std::string language_name_key(std::string_view name) {
  std::vector<char32_t> cps;
  for (std::size_t at = 0; at < name.size();) cps.push_back(text::utf8::next(name, at));
  auto first = std::find_if_not(cps.begin(), cps.end(), text::utf8::is_white_space);
  // The backward search stops at `first`. For a name of white space alone, both ends then meet and
  // the key is empty.
  auto last =
      std::find_if_not(cps.rbegin(), std::make_reverse_iterator(first), text::utf8::is_white_space)
          .base();
  last = std::find_if(first, last, [](char32_t c) { return c == U'_' || c == U'-'; });
  std::string key;
  for (auto it = first; it != last; ++it) text::utf8::append(key, lower(*it));
  return key;
}

// No language at all counts as English, but a language that is given and not listed doesn't: it
// drops through to the last return. "tl-PH" is cut to "tl", which the first row of names leads to
// "en". The returned views point at string literals, so they stay valid.
std::string_view filler_table_key(const std::optional<std::string>& language) {
  if (!language) return "en";
  const std::string key = language_name_key(*language);
  for (const Names& n : language_names)
    for (const char* name : n.names)
      if (key == name) return n.code;
  return "";
}

}  // namespace qm_core::catalog
