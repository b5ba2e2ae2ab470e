/*
 * Grades how well catalogue entries match typed text, and picks out sentences and JSON values as
 * text. A query is prepared once, then handed to its grade function for each entry: 0 is the
 * closest match, 3 the loosest, 4 means nothing was typed, and nullopt is no match. Emoji names
 * are lowered like the query, while icon names, tags and emoji keywords are compared as stored.
 */
#include "qm/core/model/catalog/match.hpp"

#include <nlohmann/json.hpp>

#include "model/clip/unicode_case.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::catalog {

namespace uc = model::clip::unicode;
namespace utf8 = qm_core::text::utf8;

namespace {

// Ill-formed bytes read as U+FFFD, one per maximal ill-formed subpart.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(utf8::next(s, i));
  return out;
}

std::string spaces_to_hyphens(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '-';
  return s;
}

// Capital sigma ends a word when a cased letter comes before it and none after it (case-
// ignorable characters between do not count).
bool sigma_ends_word(const std::u32string& s, std::size_t i) {
  bool cased_before = false;
  // The test comes before the step down, so the unsigned index runs from i - 1 to 0 and i = 0
  // makes no pass.
  for (std::size_t k = i; k-- > 0;) {
    if (uc::is_case_ignorable(s[k])) continue;
    cased_before = uc::is_cased(s[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    if (uc::is_case_ignorable(s[k])) continue;
    return !uc::is_cased(s[k]);
  }
  return true;
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

// Sentences that say the same thing compare equal on this form; spacing still counts.
std::string normalise_sentence(std::string_view text) {
  std::u32string lower;
  for (char32_t c : decode(text))
    if (uc::is_alphanumeric(c) || utf8::is_white_space(c)) uc::append_lower(lower, c);
  std::string out;
  for (char32_t c : lower) utf8::append(out, c);
  return out;
}

}  // namespace

std::string lower_text(std::string_view s) {
  const std::u32string chars = decode(s);
  std::u32string lower;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // append_lower is given one character and not its place in the word, so sigma is settled here:
    // in "ΣΑΣ" the first becomes σ and the last ς.
    if (chars[i] == U'\u03A3')
      lower.push_back(sigma_ends_word(chars, i) ? U'\u03C2' : U'\u03C3');
    else
      uc::append_lower(lower, chars[i]);
  }
  std::string out;
  for (char32_t c : lower) utf8::append(out, c);
  return out;
}

EmojiQuery emoji_query(std::string_view typed) {
  EmojiQuery q;
  q.trimmed = std::string(utf8::trim_white_space(typed));
  q.lower = lower_text(q.trimmed);
  q.slug = spaces_to_hyphens(q.lower);
  q.words = text_lists::text_words(q.lower);
  return q;
}

std::optional<EmojiMatch> emoji_match_grade(const EmojiQuery& query, std::size_t position,
                                            const Emoji& emoji) {
  // The match holds a pointer to the emoji, so the entry must outlive the result.
  auto grade = [&](std::uint8_t g) { return EmojiMatch{g, position, &emoji}; };
  if (query.lower.empty()) return grade(4);
  if (emoji.id == query.slug) return grade(0);
  if (emoji.glyph == query.trimmed) return grade(0);
  const std::string name = lower_text(emoji.name);
  if (name.starts_with(query.lower)) return grade(1);
  if (contains(name, query.lower)) return grade(2);
  for (const auto& word : query.words) {
    bool found = contains(name, word);
    // Keywords must start with the word, while the name may hold it anywhere. One word found in
    // neither rejects the emoji.
    for (std::size_t k = 0; !found && k < emoji.keywords.size(); ++k)
      found = emoji.keywords[k].starts_with(word);
    if (!found) return std::nullopt;
  }
  return grade(3);
}

IconQuery icon_query(std::string_view typed) {
  IconQuery q;
  q.key = spaces_to_hyphens(lower_text(utf8::trim_white_space(typed)));
  q.words = text_lists::text_words(typed);
  return q;
}

std::optional<IconMatch> icon_match_grade(const IconQuery& query, std::string_view name,
                                          std::span<const std::string> tags) {
  auto grade = [&](std::uint8_t g) { return IconMatch{g, name}; };
  if (query.key.empty()) return grade(4);
  if (name == query.key) return grade(0);
  if (name.starts_with(query.key)) return grade(1);
  if (contains(name, query.key)) return grade(2);
  // Without this, a key that yields no words would skip the loop and match each icon with grade 3.
  if (query.words.empty()) return std::nullopt;
  for (const auto& word : query.words) {
    bool found = contains(name, word);
    for (std::size_t k = 0; !found && k < tags.size(); ++k) found = contains(tags[k], word);
    if (!found) return std::nullopt;
  }
  return grade(3);
}

bool is_candidate_sentence(std::span<const Sentence> sentences, std::size_t i) {
  if (i >= sentences.size()) return false;
  const Sentence& s = sentences[i];
  if (utf8::split_white_space(s.text).size() < 4) return false;
  // Written so that a seconds value that is not a number fails too.
  if (!(s.seconds <= 12.0)) return false;
  const std::string mine = normalise_sentence(s.text);
  // Only later sentences are compared, so the last of several equal ones stays a candidate. "Well,
  // here we go!" and "well here we go" count as equal.
  for (std::size_t k = i + 1; k < sentences.size(); ++k)
    if (normalise_sentence(sentences[k].text) == mine) return false;
  return true;
}

std::string json_item_text(const nlohmann::json& value) {
  // Dumping a string would put quotes round it, so strings are returned bare.
  if (value.is_string()) return value.get<std::string>();
  return rec::dump_json(value, rec::Style::compact);
}

}  // namespace qm_core::model::catalog
