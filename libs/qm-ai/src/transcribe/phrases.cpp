/*
 * Regroups transcribed words of scripts written without spaces, such as Japanese or Thai, into
 * phrase-sized pieces; words of other scripts pass through unchanged. group_phrases makes three
 * passes: overlong words are cut, neighbours that follow closely are joined up to a length limit,
 * and a hesitation at the start of a piece is split off. Lengths count code points, and new
 * boundaries get times in proportion to their position.
 */
#include "qm/ai/transcribe/phrases.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "logic/filler_words.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::transcribe::phrases {

namespace utf8 = qm_core::text::utf8;
using qm_core::model::media::Word;

namespace {

// In microseconds, so 0.3 seconds; a gap of exactly this length is already too long to join.
constexpr std::int64_t k_join_gap = 300'000;
constexpr std::size_t k_dense_limit = 10;
constexpr std::size_t k_sparse_limit = 18;
// Added to the limit in text with hiragana wherever the cut wouldn't fall on a change from
// hiragana to another kind of character: 10 becomes 16.
constexpr std::size_t k_kana_slack = 6;

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_dense(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0x3400, 0x4DBF) ||
         in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFF66, 0xFF9F) ||
         in(c, 0x20000, 0x2FA1F);
}
bool is_unspaced_script(char32_t c) {
  return in(c, 0x0E00, 0x0E7F) || in(c, 0x0E80, 0x0EFF) || in(c, 0x1000, 0x109F) ||
         in(c, 0x1780, 0x17FF) || is_dense(c);
}
bool is_hiragana(char32_t c) { return in(c, 0x3040, 0x309F); }
bool is_punctuation(char32_t c) {
  return in(c, 0x21, 0x2F) || in(c, 0x3A, 0x40) || in(c, 0x5B, 0x60) || in(c, 0x7B, 0x7E) ||
         in(c, 0x3000, 0x303F) || in(c, 0xFF01, 0xFF0F) || in(c, 0xFF1A, 0xFF20) || c == 0x2026 ||
         c == 0x30FB;
}
bool ends_phrase(char32_t c) {
  switch (c) {
    case U'!':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case 0x2026:
    case 0x3001:
    case 0x3002:
    case 0xFF01:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
      return true;
    default:
      return false;
  }
}
bool is_ascii_alnum(char32_t c) {
  return in(c, U'0', U'9') || in(c, U'A', U'Z') || in(c, U'a', U'z');
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) out.push_back(utf8::next(text, at));
  return out;
}
std::string encode(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) utf8::append(out, c);
  return out;
}

bool has_dense(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (is_dense(utf8::next(text, at))) return true;
  return false;
}
std::size_t piece_limit(std::string_view text) {
  return has_dense(text) ? k_dense_limit : k_sparse_limit;
}

bool punctuation_only(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();)
    if (!is_punctuation(utf8::next(text, at))) return false;
  return true;
}

// Time of character boundary `k` out of `n`, rounded down: start 1,000,000, d 900,000, k 4 and n
// 12 give 1,300,000. With k equal to n the result is the exact end, and adjoining pieces share one
// boundary. `n` must not be 0.
std::int64_t share(std::int64_t start, std::int64_t d, std::size_t k, std::size_t n) {
  return start + static_cast<std::int64_t>(static_cast<std::uint64_t>(k) *
                                           static_cast<std::uint64_t>(d) / n);
}

void cut(Word&& word, std::vector<Word>& out) {
  const std::u32string cps = decode(word.text);
  const std::size_t n = cps.size();
  const std::size_t limit = piece_limit(word.text);
  if (!is_unspaced_text(word.text) || n <= limit) {
    out.push_back(std::move(word));
    return;
  }
  const std::int64_t start = word.start.us;
  const std::int64_t d = std::max<std::int64_t>(0, word.end.us - start);
  const bool kana = std::ranges::any_of(cps, is_hiragana);
  std::size_t v = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    bool ends = i == n;
    if (!ends) {
      const char32_t before = cps[i - 1], after = cps[i];
      const std::size_t m = i - v;
      bool long_enough;
      if (!kana)
        long_enough = m >= limit;
      else if (is_hiragana(before) && !is_hiragana(after))
        long_enough = m >= limit;
      else
        long_enough = m >= limit + k_kana_slack;
      // No cut falls before punctuation, which would then open the next piece, or between two
      // ASCII letters or digits, even when the piece is over the limit. Elsewhere a phrase end
      // cuts at any length, and otherwise length decides: 12 kanji without punctuation become
      // pieces of 10 and 2.
      ends = !is_punctuation(after) && !(is_ascii_alnum(before) && is_ascii_alnum(after)) &&
             (ends_phrase(before) || long_enough);
    }
    if (!ends) continue;
    Word piece;
    piece.text = encode(std::u32string_view(cps).substr(v, i - v));
    piece.start = qm_core::Time::from_us(share(start, d, v, n));
    piece.end = qm_core::Time::from_us(share(start, d, i, n));
    piece.filler = word.filler;
    out.push_back(std::move(piece));
    v = i;
  }
}

bool last_ends_phrase(std::string_view text) {
  if (text.empty()) return false;
  const std::u32string cps = decode(text);
  return ends_phrase(cps.back());
}

}  // namespace

// One character of such a script is enough, so "AI技術" counts; white space anywhere rules the text
// out, and empty text gives false.
bool is_unspaced_text(std::string_view text) {
  bool unspaced = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = utf8::next(text, at);
    if (utf8::is_white_space(c)) return false;
    unspaced = unspaced || is_unspaced_script(c);
  }
  return unspaced;
}

std::vector<Word> group_phrases(std::vector<Word> words) {
  std::vector<Word> cut_words;
  cut_words.reserve(words.size());
  for (Word& w : words) cut(std::move(w), cut_words);

  std::vector<Word> joined;
  joined.reserve(cut_words.size());
  for (Word& w : cut_words) {
    if (joined.empty() || !is_unspaced_text(joined.back().text)) {
      joined.push_back(std::move(w));
      continue;
    }
    Word& p = joined.back();
    const std::int64_t gap = w.start.us - p.end.us;
    const bool near = gap < k_join_gap;
    // Punctuation joins whatever the length. Other text has to fit the limit of the text on its
    // left, so 6 and 4 kanji join but 6 and 5 don't. Overlapping words have a negative gap and
    // count as near.
    const bool join = (near && punctuation_only(w.text)) ||
                      (near && is_unspaced_text(w.text) && !last_ends_phrase(p.text) &&
                       utf8::char_count(p.text) + utf8::char_count(w.text) <= piece_limit(p.text));
    if (!join) {
      joined.push_back(std::move(w));
      continue;
    }
    p.text += w.text;
    // An overlapping word may end before the text it joins, and the end must not move back.
    p.end = std::max(p.end, w.end);
  }

  std::vector<Word> out;
  out.reserve(joined.size());
  for (Word& w : joined) {
    const auto [found, k] = qm_core::logic::fillers::leading_hesitation(w.text);
    if (!found || !is_unspaced_text(w.text)) {
      out.push_back(std::move(w));
      continue;
    }
    const std::u32string cps = decode(w.text);
    const std::int64_t d = std::max<std::int64_t>(0, w.end.us - w.start.us);
    // `k` counts characters: a hesitation of 2 in a text of 10 that lasts 1,000,000 microseconds
    // ends 200,000 after the start, and the rest begins at that same moment.
    const std::int64_t m = share(w.start.us, d, k, cps.size());
    Word first{encode(std::u32string_view(cps).substr(0, k)), w.start, qm_core::Time::from_us(m),
               w.filler};
    Word rest{encode(std::u32string_view(cps).substr(k)), qm_core::Time::from_us(m), w.end,
              w.filler};
    out.push_back(std::move(first));
    out.push_back(std::move(rest));
  }
  return out;
}

}  // namespace qm_ai::transcribe::phrases
