#include "logic/filler_words.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "qm/core/text/utf8.hpp"

namespace qm_core::logic::fillers {

namespace {

using Words = std::initializer_list<const char*>;

struct Row {
  const char* code;
  Words sounds;
  Words words;
  Words doubles;
  Words keep_doubled;
};

// The English lists also hold the fillers and function words of Tagalog (Taglish speech).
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
     {"el", "la",  "los", "las", "de",  "que", "y",    "en", "yo", "lo",
      "un", "una", "es",  "se",  "con", "por", "para", "mi", "me", "te"},
     {"no", "sí", "si", "ya", "muy", "adiós", "chao"}},
    {"pt",
     {"hã", "ãh", "ahn", "hum", "uhm", "ehm", "eh", "ehh"},
     {"tipo", "então", "né", "assim", "bom", "pronto"},
     {"o", "a", "os", "as", "de", "que", "e", "eu", "em", "uma", "se", "no", "na", "com", "por",
      "para", "meu"},
     {"não", "sim", "já", "tchau", "muito"}},
    {"fr",
     {"euh", "euhh", "heu", "hum", "eh"},
     {"ben", "bah", "bon", "alors", "genre", "voilà", "quoi", "enfin", "hein"},
     {"le", "la", "les", "de", "des", "que", "et", "je", "un", "une", "il", "elle", "on", "en",
      "ce", "c'est", "est", "à", "pour"},
     {"non", "oui", "très", "si", "bon", "ouais"}},
    {"de",
     {"äh", "ähh", "ähm", "öh", "öhm", "ehm", "uhm"},
     {"also", "halt", "sozusagen", "quasi", "eh", "naja", "genau", "eigentlich"},
     {"ich", "und", "wir", "ein", "eine", "es", "ist", "mit", "auf", "zu", "in"},
     {"ja", "nein", "sehr", "tschüss", "so"}},
    {"it",
     {"ehm", "ehmm", "eh", "ehh", "uhm"},
     {"cioè", "tipo", "allora", "praticamente", "insomma", "diciamo", "mah", "vabbè"},
     {"il", "la", "lo", "le", "di", "che", "e", "io", "un", "una", "in", "per", "con"},
     {"no", "sì", "si", "ciao", "molto", "piano"}},
    {"nl",
     {"eh", "ehm", "euh", "uh", "uhm", "öhm"},
     {"dus", "nou", "eigenlijk", "gewoon"},
     {"de", "het", "een", "ik", "en", "we", "is", "in", "van"},
     {"ja", "nee", "heel", "doei", "dat"}},
    {"ja",
     {"えーと", "えーっと", "えっと", "えっとー", "ええと", "えー", "えーー", "あー", "あーー",
      "あのー", "あのう", "うーん", "うーーん", "んー", "うー"},
     {"あの", "その", "まあ", "まぁ", "なんか"},
     {},
     {}},
    {"ko",
     {"음", "으음", "음음", "흠", "어어", "으"},
     {"어", "아", "저기", "그", "그러니까", "뭐", "약간", "이제"},
     {"저", "제가", "나", "내가", "우리", "이"},
     {"네", "아니", "진짜", "빨리", "천천히"}},
    {"zh",
     {"嗯", "嗯嗯", "呃", "呃呃"},
     {"额", "那个", "那個", "这个", "這個", "就是", "就是说", "就是說", "然后", "然後"},
     {},
     {}},
    {"hi",
     {"अं", "अम्म", "उम्म", "हम्म", "ह्म्म", "umm", "uh"},
     {"मतलब", "यानी", "तो", "वो", "अच्छा", "बस", "matlab", "yaani", "toh", "accha"},
     {"मैं", "और", "ये", "यह", "कि", "है", "में", "का", "की", "के", "हम"},
     {"हाँ", "नहीं", "बहुत"}},
    {"id",
     {"eh", "ehm", "em", "emm", "eee", "ee"},
     {"anu", "jadi", "gitu", "kayak", "terus", "nah"},
     {"saya", "aku", "dan", "di", "yang", "ini", "itu", "ke", "kita", "kami", "ada"},
     {"ya", "iya", "tidak", "nggak", "oke"}},
    {"ru",
     {"э", "ээ", "эээ", "эм", "ээм", "мм", "ммм", "хм"},
     {"ну", "вот", "типа", "короче", "значит", "это"},
     {"я", "и", "в", "на", "мы", "он", "она", "что"},
     {"да", "нет", "очень", "пока", "ну", "так"}},
    {"ar",
     {"امم", "اممم", "إمم", "إممم", "ممم", "مم", "ااا", "إإإ"},
     {"يعني", "طيب", "اه", "آه"},
     {"في", "من", "على", "انا", "أنا", "هذا", "ان", "إن"},
     {"لا", "نعم", "جدا"}},
    {"fa",
     {"امم", "اممم", "آمم", "آممم", "ممم", "مم", "ااا", "آآآ", "اومم", "اهوم", "اوهوم"},
     {"یعنی", "يعني", "خب", "حالا", "اصلا", "اصلاً", "مثلا", "مثلاً", "چیزه", "دیگه", "والا"},
     {"من", "ما", "این", "آن", "اون", "که", "از", "با", "برای", "و", "یا", "یک", "یه", "را"},
     {"نه", "بله", "آره", "خیلی", "کم", "آرام", "تند", "به"}},
    {"ur",
     {"امم", "اممم", "ہمم", "ہممم", "ممم", "مم", "ااا", "آآآ", "اومم", "umm", "uh"},
     {"مطلب", "یعنی", "يعني", "تو", "وہ", "اچھا", "بس", "خیر", "ویسے", "matlab", "yaani", "toh",
      "accha"},
     {"میں", "اور", "یہ", "کہ", "ہے", "کا", "کی", "کے", "کو", "سے", "ہم"},
     {"ہاں", "نہیں", "بہت", "جی", "آہستہ", "جلدی"}},
};

// Every language's hesitation sounds also hold these.
constexpr const char* shared_sounds[] = {"hmm", "hm", "mm", "mmm", "mhm"};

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

using Set = std::unordered_set<std::string>;

Set set_of(Words words) {
  Set out;
  for (const char* w : words) out.insert(normalise_word(w));
  return out;
}

const std::unordered_map<std::string_view, FillerLists>& table() {
  static const std::unordered_map<std::string_view, FillerLists> built = [] {
    std::unordered_map<std::string_view, FillerLists> t;
    for (const Row& r : rows) {
      FillerLists lists{set_of(r.sounds), set_of(r.words), set_of(r.doubles),
                        set_of(r.keep_doubled)};
      for (const char* s : shared_sounds) lists.sounds.insert(s);
      t.emplace(r.code, std::move(lists));
    }
    return t;
  }();
  return built;
}

// Unicode letter classes and lower case from the C library's built-in UTF-8 character table;
// without it only ASCII is classified and other characters are kept as they are.
locale_t utf8_ctype() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - U'A' + U'a';
  if (c < 0x80) return c;
  const locale_t loc = utf8_ctype();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t at = 0;
  while (at < text.size()) out.push_back(text::utf8::next(text, at));
  return out;
}

// The name trimmed, cut at its first "_" or "-" and lower-cased.
std::string name_key(std::string_view name) {
  std::vector<char32_t> cps = code_points(name);
  auto first = std::find_if_not(cps.begin(), cps.end(), text::utf8::is_white_space);
  auto last =
      std::find_if_not(cps.rbegin(), std::make_reverse_iterator(first), text::utf8::is_white_space)
          .base();
  last = std::find_if(first, last, [](char32_t c) { return c == U'_' || c == U'-'; });
  std::string key;
  for (auto it = first; it != last; ++it) text::utf8::append(key, lower(*it));
  return key;
}

bool blank(std::string_view text) {
  return std::ranges::all_of(code_points(text), text::utf8::is_white_space);
}

// The hesitations of Japanese and Chinese that may open a longer transcript word, as code points.
const std::vector<std::vector<char32_t>>& phrase_hesitations() {
  static const std::vector<std::vector<char32_t>> built = [] {
    std::vector<std::vector<char32_t>> out;
    for (const Row& r : rows) {
      const std::string_view code = r.code;
      if (code != "ja" && code != "zh") continue;
      for (const char* s : r.sounds) out.push_back(code_points(s));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return out;
  }();
  return built;
}

bool phrase_mark(char32_t c) {
  return c == U',' || c == U'\u2026' || c == U'\u3001' || c == U'\u3002' || c == U'\uFF0C';
}

}  // namespace

std::string normalise_word(std::string_view word) {
  const locale_t loc = utf8_ctype();
  std::string out;
  std::size_t at = 0;
  while (at < word.size()) {
    char32_t c = text::utf8::next(word, at);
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

std::optional<std::string_view> language_code(const std::optional<std::string>& language) {
  if (!language || blank(*language)) return "en";
  const std::string key = name_key(*language);
  for (const Names& n : language_names)
    for (const char* name : n.names)
      if (key == name) return n.code;
  return std::nullopt;
}

const FillerLists& lists_for(const std::optional<std::string>& language) {
  const auto& t = table();
  const auto code = language_code(language);
  const auto it = code ? t.find(*code) : t.end();
  return it != t.end() ? it->second : t.at("en");
}

bool is_filler(const std::optional<std::string>& language, std::string_view word) {
  return lists_for(language).sounds.contains(normalise_word(word));
}

bool is_filler_word(const std::optional<std::string>& language, std::string_view word) {
  return lists_for(language).words.contains(normalise_word(word));
}

bool is_stutter_word(const std::optional<std::string>& language, std::string_view word) {
  const FillerLists& lists = lists_for(language);
  const std::string form = normalise_word(word);
  return lists.doubles.contains(form) && !lists.keep_doubled.contains(form);
}

std::pair<bool, std::size_t> leading_hesitation(std::string_view text) {
  const std::vector<char32_t> cps = code_points(text);
  const auto& hesitations = phrase_hesitations();
  std::vector<char32_t> trimmed = cps;
  while (!trimmed.empty() && phrase_mark(trimmed.back())) trimmed.pop_back();
  if (std::ranges::find(hesitations, trimmed) != hesitations.end()) return {false, 0};
  for (const std::vector<char32_t>& h : hesitations) {
    if (h.size() >= cps.size() || !std::equal(h.begin(), h.end(), cps.begin())) continue;
    std::size_t at = h.size();
    while (at < cps.size() && (phrase_mark(cps[at]) || cps[at] == U'\u30FC')) ++at;
    return {at < cps.size(), at < cps.size() ? at : 0};
  }
  return {false, 0};
}

}  // namespace qm_core::logic::fillers
