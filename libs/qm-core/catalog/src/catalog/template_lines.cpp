/*
 * Works on the timed words of a transcript: it groups them into numbered lines, measures how long
 * speech runs once pauses are cut, splits captions and picks a key phrase. It also reads text and
 * line numbers out of a template fill's JSON. Filler words are kept out of the text and break up
 * speech time, yet they stay inside a line's word range, so indices always refer to the full word
 * list. Times are in microseconds.
 */
#include "qm/core/catalog/template_lines.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "model/clip/unicode_case.hpp"
#include "qm/core/model/catalog/match.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::catalog::project_template {

namespace utf8 = qm_core::text::utf8;
namespace uc = model::clip::unicode;

namespace {

constexpr std::int64_t line_pause_us = 700'000;
constexpr std::size_t line_words = 18;
constexpr std::int64_t close_gap_us = 350'000;
constexpr std::int64_t pad_us = 60'000;

std::string_view trim_end(std::string_view s) {
  std::size_t end = 0;
  // `next` moves `i` past one character, so `end` lands on the byte just after the last one that
  // isn't white space.
  for (std::size_t i = 0; i < s.size();)
    if (!utf8::is_white_space(utf8::next(s, i))) end = i;
  return s.substr(0, end);
}

bool ends_sentence(std::string_view s) {
  const std::string_view t = trim_end(s);
  return !t.empty() && (t.back() == '.' || t.back() == '!' || t.back() == '?');
}

// The end marks after which a caption phrase may stop early.
bool ends_sentence_or_comma(std::string_view s) {
  const std::string_view t = trim_end(s);
  return !t.empty() && (t.back() == ',' || t.back() == '.' || t.back() == '!' || t.back() == '?');
}

bool has_alphanumeric(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (uc::is_alphanumeric(utf8::next(s, i))) return true;
  return false;
}

// Counts characters, not bytes: the loop adds one to `n` while `next` advances `i`.
std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) utf8::next(s, i);
  return n;
}

std::optional<std::string> member_text(const nlohmann::json& v) {
  if (v.is_string()) {
    const std::string_view t = utf8::trim_white_space(v.get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  if (v.is_number()) return rec::dump_json(v);
  // Arrays become comma-separated text, the form in which list slots are later counted.
  if (v.is_array()) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += model::catalog::json_item_text(v[i]);
    }
    if (out.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::vector<std::uint64_t> line_numbers(const nlohmann::json& lines) {
  std::vector<std::uint64_t> out;
  if (!lines.is_array()) return out;
  // The JSON library stores whole numbers as signed or unsigned, so both are accepted. Negatives,
  // fractions and strings are dropped without an error.
  for (const auto& e : lines)
    if (e.is_number_unsigned() || (e.is_number_integer() && e.get<std::int64_t>() >= 0))
      out.push_back(e.get<std::uint64_t>());
  return out;
}

}  // namespace

std::vector<PhraseLine> phrase_lines(std::span<const Word> words) {
  std::vector<PhraseLine> lines;
  std::size_t first = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool last = i + 1 == words.size();
    // `last` is tested first so that `words[i + 1]` is never read past the end. A line ends at a
    // pause of 0.7 s or more, at a sentence mark, or at 18 words, fillers included.
    const bool breaks = last || words[i + 1].start.us - words[i].end.us >= line_pause_us ||
                        ends_sentence(words[i].text) || i + 1 - first == line_words;
    if (!breaks) continue;
    std::string text;
    bool keep = false;
    for (std::size_t k = first; k <= i; ++k) {
      if (words[k].filler) continue;
      const std::string_view t = utf8::trim_white_space(words[k].text);
      if (!text.empty()) text += ' ';
      text += t;
      keep = keep || has_alphanumeric(t);
    }
    // Groups of only fillers or punctuation are dropped. Numbers come from the kept lines, so they
    // run from 1 without gaps, and the word range is half-open.
    if (keep) {
      lines.push_back(PhraseLine{std::move(text), static_cast<std::uint32_t>(lines.size() + 1),
                                 first, i + 1, words[first].start, words[i].end});
    }
    first = i + 1;
  }
  return lines;
}

std::vector<SpeechSpan> speech_spans(std::span<const Word> words) {
  struct Raw {
    std::int64_t start, end;
  };
  std::vector<Raw> raw;
  for (const Word& w : words) {
    if (w.filler) continue;
    // A gap under 0.35 s joins two words. Since fillers are skipped, the time a filler takes
    // counts as part of the gap.
    if (!raw.empty() && w.start.us < raw.back().end + close_gap_us)
      raw.back().end = w.end.us;
    else
      raw.push_back({w.start.us, w.end.us});
  }
  std::vector<SpeechSpan> spans;
  std::int64_t floor = 0;
  for (const Raw& r : raw) {
    // `floor` keeps the padding from reaching below zero or into the previous span. Words at 0 to
    // 0.4 s and 0.6 to 0.9 s merge into one span from 0 to 0.96 s.
    const std::int64_t start = std::max(r.start - pad_us, floor);
    const std::int64_t end = r.end + pad_us;
    spans.push_back({Time{start}, Time{end - start}});
    floor = end;
  }
  return spans;
}

double spoken_seconds(const PhraseLine& line, std::span<const Word> words) {
  // Clamping `end` first and then `first` to it keeps `subspan` in range. `words` must be the list
  // the line was made from, or its indices point at other words.
  const std::size_t end = std::min(line.end_word, words.size());
  const std::size_t first = std::min(line.first_word, end);
  std::int64_t us = 0;
  for (const SpeechSpan& s : speech_spans(words.subspan(first, end - first))) us += s.length.us;
  return static_cast<double>(us) / 1e6;
}

// Works in three passes: grow chunks word by word, fold short leftovers into the chunk before,
// then set the final times.
std::vector<CaptionChunk> caption_chunks(std::span<const Word> words, Time shortest, Time longest) {
  struct Chunk {
    std::string text;
    std::int64_t start, end;
    bool joined;
  };
  const std::int64_t lo = shortest.us;
  const std::int64_t hi = longest.us;
  const std::int64_t middle = (lo + hi) / 2;
  std::vector<Chunk> chunks;
  std::int64_t prev_end = 0;
  for (const Word& w : words) {
    if (w.filler) continue;
    if (chunks.empty()) {
      chunks.push_back({w.text, w.start.us, w.end.us, false});
      prev_end = w.end.us;
      continue;
    }
    Chunk& c = chunks.back();
    const bool close = w.start.us - prev_end < close_gap_us;
    const std::int64_t with = w.end.us - c.start;
    // Below `shortest` a chunk takes any close word that fits in `longest`; after that it grows
    // only up to the middle and stops at an end mark. With 1 s and 3 s, a chunk of 1.2 s ending in
    // a comma stops, and one without may grow to 2 s.
    const bool extend =
        close && with <= hi &&
        (c.end - c.start < lo || (!ends_sentence_or_comma(c.text) && with <= middle));
    if (extend) {
      c.end = w.end.us;
      c.text += ' ';
      c.text += w.text;
    } else {
      chunks.push_back({w.text, w.start.us, w.end.us, close});
    }
    prev_end = w.end.us;
  }
  std::vector<Chunk> kept;
  for (Chunk& c : chunks) {
    // Only a chunk that followed without a pause is folded back, and the result may run longer
    // than `longest`.
    if (c.joined && c.end - c.start < lo && !kept.empty()) {
      kept.back().end = c.end;
      kept.back().text += ' ';
      kept.back().text += c.text;
    } else {
      kept.push_back(std::move(c));
    }
  }
  std::vector<CaptionChunk> out;
  std::int64_t running = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Chunk& c = kept[i];
    const std::int64_t start = c.joined ? running : std::max(c.start - pad_us, running);
    const bool next_joined = i + 1 < kept.size() && kept[i + 1].joined;
    // Joined captions meet halfway through their gap, leaving no blank between them: an end at 2.0
    // s and a start at 2.2 s both become 2.1 s.
    const std::int64_t end = next_joined ? (c.end + kept[i + 1].start) / 2 : c.end + pad_us;
    out.push_back({c.text, Time{start}, Time{end - start}});
    running = end;
  }
  return out;
}

std::string key_phrase(std::string_view text, std::size_t n) {
  const std::vector<std::string_view> words = utf8::split_white_space(text);
  if (words.empty()) return {};
  const std::size_t w = n == 0 ? 1 : std::max<std::size_t>(1, std::min(n, words.size()));
  std::size_t best = 0;
  std::size_t best_chars = 0;
  for (std::size_t i = 0; i + w <= words.size(); ++i) {
    std::size_t chars = 0;
    for (std::size_t k = i; k < i + w; ++k) chars += scalar_count(words[k]);
    // The strict comparison keeps the earliest of equally long windows.
    if (i == 0 || chars > best_chars) {
      best = i;
      best_chars = chars;
    }
  }
  std::size_t begin = best;
  std::size_t end = best + w;
  // Words under four characters are trimmed from the edges, but one word always remains. For "get
  // the perfect coffee at home" with `n` 3, "the perfect coffee" wins with 16 characters and is
  // cut to "perfect coffee".
  while (end - begin >= 2 && (scalar_count(words[begin]) < 4 || scalar_count(words[end - 1]) < 4)) {
    if (scalar_count(words[begin]) < 4)
      ++begin;
    else
      --end;
  }
  std::string out;
  for (std::size_t k = begin; k < end; ++k) {
    if (k > begin) out += ' ';
    out += words[k];
  }
  return out;
}

std::optional<std::string> json_text_field(const JsonMap& object, std::string_view key) {
  const auto it = object.find(std::string(key));
  if (it == object.end()) return std::nullopt;
  return member_text(it->second.get());
}

std::optional<std::string> json_text_field(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return member_text(*it);
}

std::vector<std::uint64_t> json_lines_field(const JsonMap& object) {
  const auto it = object.find("lines");
  if (it == object.end()) return {};
  return line_numbers(it->second.get());
}

std::vector<std::uint64_t> json_lines_field(const nlohmann::json& object) {
  // Anything but an object reads as having no lines, the same result as a missing key.
  if (!object.is_object()) return {};
  const auto it = object.find("lines");
  if (it == object.end()) return {};
  return line_numbers(*it);
}

}  // namespace qm_core::catalog::project_template
