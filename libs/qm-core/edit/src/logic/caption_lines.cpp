/*
 * Cuts timed words into caption lines. `caption_limits` turns a style and the caller's wishes into
 * a word count, a pause and a length; `cut_caption_lines` collects words in a group and hands it
 * to `caption_line_close` each time one of these limits or a sentence end is reached. Overlaps
 * between neighbouring lines are settled only after all lines exist.
 */
#include "logic/caption_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "logic/caption_word_lists.hpp"
#include "qm/core/model/media/word_lists.hpp"

#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

namespace {

using model::media::TimelineWord;

// Words per line of the styles from `pop_word` (index 5) on; the styles before it take 5.
constexpr std::array<std::uint8_t, 30> words_per_line = {
    3, 4, 5, 5, 4,                                            // pop_word .. stacked
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  // cinematic .. speaker_colours
    6, 6, 6, 4, 6, 6};                                        // tucked .. lockup

constexpr Time line_length = Time::from_ms(2800);
constexpr Time line_gap = Time::from_ms(600);
constexpr Time sentence_length = Time::from_secs(8);
constexpr Time sentence_gap = Time::from_ms(1200);

bool ends_sentence(const std::string& text) {
  return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
}

bool blank(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size())
    if (!text::utf8::is_white_space(text::utf8::next(text, at))) return false;
  return true;
}

}  // namespace

void caption_line_close(std::vector<TimelineWord>& buffer, bool skip_fillers,
                        std::vector<CaptionLine>& lines) {
  std::vector<const TimelineWord*> refs;
  refs.reserve(buffer.size());
  for (const TimelineWord& w : buffer) refs.push_back(&w);
  const auto said = model::media::line_words_skipping_fillers(refs, skip_fillers);
  CaptionLine line;
  line.words = caption_line_words(said);
  if (!line.words.empty()) {
    line.start = line.words.front().start;
    // The minimum may push the end past the start of the next line; `cut_caption_lines` trims that
    // afterwards.
    line.end = std::max(said.back()->end, time::saturating_add(line.start, shortest_caption_line));
    lines.push_back(std::move(line));
  }
  buffer.clear();
}

std::uint8_t style_words_per_line(CaptionStyle style) {
  const auto index = static_cast<std::size_t>(style);
  // The test for an index below 5 must come first, as the unsigned subtraction would wrap around.
  // An index past the table also gets 5.
  return index < 5 || index - 5 >= words_per_line.size() ? 5 : words_per_line[index - 5];
}

CaptionLimits caption_limits(CaptionStyle style, std::optional<std::uint8_t> max_words,
                             std::optional<std::uint8_t> lines) {
  if (max_words && *max_words == 0) return {std::nullopt, sentence_gap, sentence_length};
  const std::uint8_t shown = !lines || *lines == 0 ? 1 : std::min<std::uint8_t>(*lines, 3);
  // The word and length limits grow with the lines shown, the pause does not: 20 words on 2 lines
  // is held to 12 × 2 = 24 words and 5.6 s, still with a 600 ms gap.
  const std::size_t per_line =
      max_words ? std::clamp<std::uint8_t>(*max_words, 1, 12) : style_words_per_line(style);
  return {per_line * shown, line_gap, Time{line_length.us * shown}};
}

std::vector<CaptionLine> cut_caption_lines(std::span<const TimelineWord> words,
                                           const CaptionLimits& limits, bool skip_fillers) {
  std::vector<CaptionLine> lines;
  std::vector<TimelineWord> group;
  std::size_t counted = 0;
  for (const TimelineWord& w : words) {
    // The first word of a group is taken unchecked, so a single word longer than the limit forms
    // its own line instead of closing an empty one.
    if (!group.empty()) {
      const bool full = limits.words && counted >= *limits.words;
      const bool pause = time::saturating_sub(w.start, group.back().end) > limits.gap;
      const bool too_long = time::saturating_sub(w.end, group.front().start) > limits.length;
      if (full || pause || too_long || ends_sentence(group.back().text)) {
        // Closing empties the group, so the count has to restart with it. A group of skipped
        // fillers alone adds no line.
        caption_line_close(group, skip_fillers, lines);
        counted = 0;
      }
    }
    group.push_back(w);
    if (!(skip_fillers && w.filler)) ++counted;
  }
  caption_line_close(group, skip_fillers, lines);

  // A word from 1.0 to 1.1 s is stretched to 1.3 s; if the next line starts at 1.2 s, it ends
  // there. This can leave a line with no length, which is why the filtering comes after it.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].start < lines[i - 1].end) lines[i - 1].end = lines[i].start;
  model::media::keep_forward_spans(lines);
  return lines;
}

void caption_span_add(float& size_total, float& smallest_size,
                      std::vector<model::clip::TextSpan>& spans, model::clip::TextSpan span,
                      float size) {
  // Returning before the sums keeps a blank span from making the block taller or its smallest size
  // smaller.
  if (blank(span.text)) return;
  size_total += size;
  if (!std::isnan(size)) smallest_size = std::min(smallest_size, size);
  span.size = size;
  spans.push_back(std::move(span));
}

}  // namespace qm_core::logic
