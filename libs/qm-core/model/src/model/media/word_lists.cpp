#include "qm/core/model/media/word_lists.hpp"

#include <algorithm>
#include <cstdlib>

#include "model/clip/unicode_case.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::media {

namespace {

namespace utf8 = qm_core::text::utf8;
namespace unicode = clip::unicode;
using time::saturating_sub;

bool letter_or_digit(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return c >= 0xAA && unicode::is_alphanumeric(c);
}

std::string keyed(std::string_view word, bool keep_apostrophes) {
  std::u32string lower;
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = utf8::next(word, at);
    if (keep_apostrophes && c == U'\'') lower.push_back(c);
    else if (letter_or_digit(c)) unicode::append_lower(lower, c);
  }
  std::string out;
  for (char32_t c : lower) utf8::append(out, c);
  return out;
}

std::int64_t distance_to(Time a, Time b) {
  const std::int64_t d = saturating_sub(a, b).us;
  return d < 0 ? (d == INT64_MIN ? INT64_MAX : -d) : d;
}

std::int64_t nearest_in(std::span<const TimelineWord> words, Time at, std::int64_t distance) {
  for (const TimelineWord& w : words) distance = std::min(distance, distance_to(w.start, at));
  return distance;
}

template <class Same>
void dedup_against_kept(std::vector<TimelineWord>& words, Same same) {
  words.erase(std::unique(words.begin(), words.end(), same), words.end());
}

}  // namespace

std::string word_key(std::string_view word) { return keyed(word, false); }

std::vector<std::string> word_keys(std::span<const std::string> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::string& w : words) out.push_back(word_key(w));
  return out;
}

WordMatch typed_word_matches(std::span<const std::string> spoken, std::span<const std::string> typed,
                             std::size_t offset) {
  WordMatch m{0, offset};
  for (std::size_t i = 0; i < typed.size() && offset + i < spoken.size(); ++i)
    if (word_key(spoken[offset + i]) == typed[i]) ++m.count;
  return m;
}

std::optional<WordMatch> best_match_position(std::span<const std::string> spoken_keys,
                                             std::span<const std::string> typed_keys,
                                             std::size_t first, std::size_t last,
                                             std::optional<WordMatch> best) {
  const std::size_t n = typed_keys.size();
  for (std::size_t a = first; a <= last && a + n <= spoken_keys.size(); ++a) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (spoken_keys[a + i] == typed_keys[i]) ++count;
    if (count * 2 < n) continue;
    if (!best || count > best->count) best = WordMatch{count, a};
  }
  return best;
}

void remove_string(std::vector<std::string>& list, std::string_view text) {
  std::erase_if(list, [&](const std::string& s) { return s == text; });
}

void dedup_words_by_text_and_start(std::vector<TimelineWord>& words) {
  dedup_against_kept(words, [](const TimelineWord& kept, const TimelineWord& w) {
    return kept.start == w.start && kept.text == w.text;
  });
}

void dedup_words_by_span(std::vector<TimelineWord>& words) {
  dedup_against_kept(words, [](const TimelineWord& kept, const TimelineWord& w) {
    return kept.start == w.start && kept.end == w.end;
  });
}

std::int64_t nearest_word_start(std::span<const MediaRef> media, std::span<const clip::Clip* const> clips,
                                Time at, std::int64_t distance) {
  for (const clip::Clip* c : clips) {
    if (!c) continue;
    if (const auto words = clip_media_words(media, *c)) distance = nearest_in(*words, at, distance);
  }
  return distance;
}

std::optional<NearestWord> nearest_word_across_clips(std::span<const WordCandidate> candidates, Time at,
                                                     std::optional<NearestWord> best) {
  for (const WordCandidate& c : candidates) {
    const std::int64_t d = nearest_in(c.words, at, INT64_MAX);
    if (d > word_near_us) continue;
    if (!best || d < best->distance) best = NearestWord{c.position, d};
  }
  return best;
}

std::vector<std::pair<std::string, Time>> words_from_clip_start(std::span<const std::string> texts,
                                                                std::span<const TimelineWord> words,
                                                                std::size_t from, std::size_t to,
                                                                const clip::Clip& clip) {
  std::vector<std::pair<std::string, Time>> out;
  for (std::size_t i = from; i < to && i < texts.size() && i < words.size(); ++i)
    out.emplace_back(texts[i], std::max(saturating_sub(words[i].start, clip.start), Time{}));
  return out;
}

void words_in_window(std::span<const Time> times, std::span<const std::string> texts, std::size_t from,
                     std::size_t to, const WordWindow& window, std::vector<std::string>& texts_out,
                     std::vector<Time>& times_out) {
  using time::saturating_add;
  for (std::size_t i = from; i < to && i < times.size() && i < texts.size(); ++i) {
    const Time shifted = saturating_add(times[i], Time{window.a});
    if (shifted.us < window.lo || shifted.us >= window.hi) continue;
    texts_out.push_back(texts[i]);
    times_out.push_back(saturating_sub(saturating_add(times[i], Time{window.c}), Time{window.d}));
  }
}

void insert_word_keys(std::span<const std::string> words, std::unordered_set<std::string>& set) {
  for (const std::string& w : words)
    if (std::string k = keyed(w, true); !k.empty()) set.insert(std::move(k));
}

void insert_word_keys(std::span<const char* const> words, std::unordered_set<std::string>& set) {
  for (const char* w : words)
    if (std::string k = keyed(w, true); !k.empty()) set.insert(std::move(k));
}

}  // namespace qm_core::model::media
