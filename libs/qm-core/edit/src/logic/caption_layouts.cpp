/*
 * Builds the stacked rows of the composed caption styles: one key word at full size, with the
 * words before and after it as smaller spans. `compose_caption_rows` picks the key word, measures
 * it to find a key size that fits the box, and adds one candidate span per row in reading order,
 * with sizes and offsets as shares of that key size. Blank candidates are then dropped and the
 * rest pulled together around the key span, the one span that carries no row. The small helpers
 * for joining, counting and picking words also serve the plain styles.
 */
#include "logic/caption_layouts.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "model/clip/unicode_case.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic {

namespace {

namespace utf8 = text::utf8;
using model::clip::RowAlign;
using model::clip::RowEdge;
using model::clip::TextCase;
using model::clip::TextRow;
using model::clip::TextSpan;

std::size_t alphanumeric_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();)
    if (model::clip::unicode::is_alphanumeric(utf8::next(text, i))) ++n;
  return n;
}

bool has_visible(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!utf8::is_white_space(utf8::next(text, i))) return true;
  return false;
}

std::string upper(std::string_view text) { return model::clip::apply_case(text, TextCase::upper); }

float width_of(const std::string& text, const std::string& font, std::uint16_t weight, float size) {
  flex::measure::TextRun run;
  run.text = text;
  run.font = font;
  run.size = size;
  run.weight = weight;
  return flex::measure::measure_text(run, false, 0).width;
}

// A row's offsets and blur in key sizes; its rotation in degrees.
struct RowShape {
  float x, y, rotation, blur, opacity;
  RowAlign align;
  RowEdge edge;
};

TextRow row_of(const RowShape& r, float key) {
  TextRow row;
  row.x = r.x * key;
  row.y = r.y * key;
  row.rotation = r.rotation;
  row.blur = r.blur * key;
  row.opacity = r.opacity;
  row.align = r.align;
  row.blur_edge = r.edge;
  return row;
}

// Draws each row towards the first span without a row, by a quarter of the sizes of every
// pair of neighbouring spans between them.
void tighten_rows(std::vector<TextSpan>& spans) {
  const auto free_span =
      std::find_if(spans.begin(), spans.end(), [](const TextSpan& s) { return !s.row; });
  // With no free-standing key span there is nothing to draw the rows towards, so they stay where
  // their shapes put them.
  if (free_span == spans.end()) return;
  const auto m = static_cast<std::size_t>(free_span - spans.begin());
  const auto size = [&](std::size_t i) { return spans[i].size.value_or(0); };
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (!spans[i].row) continue;
    // Positive y is downwards, so rows before the key move down and rows after it move up. With
    // sizes 46, 100 and 30 around a key at index 1, the first row moves by (46 + 100) / 4 = 36.5
    // and the last by -(100 + 30) / 4 = -32.5.
    float shift = 0;
    if (i < m)
      for (std::size_t j = i; j < m; ++j) shift += (size(j) + size(j + 1)) / 4;
    else
      for (std::size_t j = m + 1; j <= i; ++j) shift -= (size(j - 1) + size(j)) / 4;
    spans[i].row->y += shift;
  }
}

}  // namespace

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) utf8::next(text, i);
  return n;
}

std::string joined_words(std::span<const CaptionWord> words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i].text;
  }
  return out;
}

TextSpan caption_span(std::string text, const std::string& color, float size,
                      std::uint16_t weight) {
  TextSpan s;
  s.text = std::move(text);
  s.color = color;
  s.size = size;
  s.weight = weight;
  return s;
}

std::optional<LongestWord> longest_word_first(std::span<const CaptionWord> words) {
  std::optional<LongestWord> best;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t n = alphanumeric_count(words[i].text);
    // The strict comparison keeps the first of equals. The first word is taken even with a count
    // of 0, so a line of bare punctuation still has a key word.
    if (!best || n > best->count) best = LongestWord{i, n};
  }
  return best;
}

std::optional<LongestWord> longest_word_last(std::span<const CaptionWord> words) {
  std::optional<LongestWord> best;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t n = alphanumeric_count(words[i].text);
    // `>=` lets a later word of equal count replace the earlier one.
    if (!best || n >= best->count) best = LongestWord{i, n};
  }
  return best;
}

ComposedRows compose_caption_rows(CaptionStyle style, std::span<const CaptionWord> words,
                                  const std::string& text_color, const std::string& accent,
                                  const std::optional<std::string>& font, float canvas_width,
                                  float width_fraction, float d) {
  const std::string family = font.value_or("Inter");
  const std::optional<LongestWord> key_word = longest_word_first(words);
  // Without words, `k` and `rest_from` are both 0, so every part below is empty, all candidates
  // are dropped as blank, and the result has no spans.
  const std::size_t k = key_word ? key_word->index : 0;
  const std::string key = key_word ? words[k].text : std::string{};
  const std::string lead = joined_words(words, 0, k);
  const std::size_t rest_from = key_word ? k + 1 : 0;
  const std::string rest = joined_words(words, rest_from, words.size());
  const bool has_rest = rest_from < words.size();
  // The words before the key split by count, the odd one going to the second half: for k = 5 the
  // halves hold 2 and 3 words.
  const std::string first_half = joined_words(words, 0, k / 2);
  const std::string second_half = joined_words(words, k / 2, k);

  const bool scribble = style == CaptionStyle::scribble;
  const std::string key_text = scribble ? upper(key) : key;
  const float k0 = (scribble ? 76.0f : style == CaptionStyle::lockup ? 40.0f : 46.0f) * d;
  const std::string key_family = scribble ? std::string("Anton") : family;
  const std::uint16_t key_weight = scribble ? 400 : 900;
  const float w = width_of(key_text, key_family, key_weight, k0);
  // Width needed beside the key word, in the same units as `w`. For `lockup` it is the 0.2 gap its
  // half rows are offset by plus the wider half at their 0.35 size; for `recede` it makes room for
  // rows that reach out to the left.
  float side = 0;
  if (style == CaptionStyle::lockup)
    side = 0.2f * k0 + std::max(width_of(first_half, family, 700, 0.35f * k0),
                                width_of(second_half, family, 700, 0.35f * k0));
  else if (style == CaptionStyle::recede)
    side = 0.6f * k0;
  // How far the key word fits: on a 1080 wide canvas with a fraction of 0.76 there is room for
  // about 772, so a key measuring 1000 gives 0.77. The lower bound of 1 keeps an empty key from
  // dividing by zero.
  const float r = canvas_width * width_fraction * 0.94f / (std::max(w, 1.0f) + side);
  // The key only ever shrinks, and not below 0.3 of its starting size, so an extremely long word
  // can still be wider than the room.
  const float kk = r < 1 ? k0 * std::max(r, 0.3f) : k0;
  const std::string key_span = key_text + (has_rest ? "\n" : "");

  // Four is the most any style below adds (`recede` and `lockup`). A style with more spans needs a
  // larger reserve, since growing the vector would leave the references already handed out
  // dangling.
  std::vector<TextSpan> candidates;
  candidates.reserve(4);  // `add` hands out references into it
  // `size` is a share of the final key size, so all rows shrink together with the key word.
  const auto add = [&](std::string text, const std::string& color, float size,
                       std::uint16_t weight) -> TextSpan& {
    candidates.push_back(caption_span(std::move(text), color, size * kk, weight));
    return candidates.back();
  };
  const auto with_row = [&](TextSpan& s, const RowShape& shape) { s.row = row_of(shape, kk); };

  switch (style) {
    case CaptionStyle::tucked:
      with_row(add(lead + "\n", text_color, 0.46f, 700),
               {0.03f, 0.05f, 0, 0.15f, 0.9f, RowAlign::left, RowEdge::left});
      add(key_span, accent, 1, 900);
      with_row(add(rest, text_color, 0.3f, 700),
               {-0.03f, -0.1f, 0, 0, 0.85f, RowAlign::right, RowEdge::all});
      break;
    case CaptionStyle::serif_tail: {
      TextSpan& top = add(upper(lead) + "\n", accent, 0.26f, 800);
      top.tracking = 0.28f;
      with_row(top, {0.06f, 0.03f, 0, 0, 1, RowAlign::left, RowEdge::all});
      add(key_span, text_color, 1, 900);
      TextSpan& tail = add(rest, accent, 0.78f, 400);
      tail.font = "Instrument Serif";
      tail.italic = true;
      with_row(tail, {-0.04f, -0.2f, -4, 0, 1, RowAlign::right, RowEdge::all});
      break;
    }
    case CaptionStyle::scribble: {
      TextSpan& top = add(lead + "\n", accent, 0.46f, 700);
      top.font = "Caveat";
      with_row(top, {0.03f, 0.05f, -6, 0, 1, RowAlign::left, RowEdge::all});
      add(key_span, text_color, 1, 400).font = "Anton";
      TextSpan& tail = add(rest, text_color, 0.4f, 700);
      tail.font = "Caveat";
      with_row(tail, {0, -0.02f, -3, 0, 1, RowAlign::right, RowEdge::all});
      break;
    }
    case CaptionStyle::recede: {
      with_row(add(first_half + "\n", text_color, 0.35f, 700),
               {-0.56f, 0.12f, 0, 0.13f, 0.7f, RowAlign::left, RowEdge::left});
      with_row(add(second_half + "\n", text_color, 0.54f, 800),
               {-0.3f, 0.06f, 0, 0.11f, 0.9f, RowAlign::left, RowEdge::left});
      add(key_span, text_color, 1, 900);
      // A single closing word of up to 6 code points is set as large as the key word; anything
      // longer gets half that size.
      const bool short_rest = words.size() == rest_from + 1 && char_count(rest) < 7;
      with_row(add(rest, accent, short_rest ? 1.0f : 0.5f, 900),
               {0.3f, -0.1f, 0, 0, 1, RowAlign::left, RowEdge::all});
      break;
    }
    case CaptionStyle::lockup: {
      const float halves =
          static_cast<float>(!first_half.empty()) + static_cast<float>(!second_half.empty());
      // Half the height of the filled halves plus the key: 0.85 key sizes with both halves, 0.675
      // with one. Both rows take the same shift, so they move as one block beside the key.
      const float y = (halves * 0.35f + 1) * 0.5f;
      with_row(add(first_half + "\n", text_color, 0.35f, 700),
               {-0.2f, y, 0, 0, 0.9f, RowAlign::before, RowEdge::all});
      with_row(add(second_half + "\n", text_color, 0.35f, 700),
               {-0.2f, y, 0, 0, 0.9f, RowAlign::before, RowEdge::all});
      add(key_span, text_color, 1, 900);
      TextSpan& tail = add(upper(rest), accent, 0.27f, 800);
      tail.tracking = 0.4f;
      with_row(tail, {0.03f, -0.06f, 0, 0, 1, RowAlign::left, RowEdge::all});
      break;
    }
    default:
      break;
  }

  ComposedRows out;
  float total = 0;
  float smallest = kk;
  for (TextSpan& s : candidates) {
    // A key word that opens the line leaves a lead of just a line break; dropping it here keeps it
    // out of the total, the smallest size and the row spacing.
    if (!has_visible(s.text)) continue;
    total += *s.size;
    smallest = std::min(smallest, *s.size);
    out.spans.push_back(std::move(s));
  }
  // The key span ends in a line break when words follow it. If those words were blank and got
  // dropped, the break would leave an empty last line.
  if (!out.spans.empty() && out.spans.back().text.ends_with('\n')) out.spans.back().text.pop_back();
  // Must come after the blank spans are gone, because the shift adds up the sizes of actual
  // neighbours.
  tighten_rows(out.spans);
  out.size = smallest;
  // Tells the builder how tall the block is when counted in its smallest size: a full `tucked`
  // caption has (0.46 + 1 + 0.3) / 0.3, about 5.9 lines.
  out.min_lines = smallest > 0 ? total / smallest : 0;
  out.key_size = kk;
  return out;
}

}  // namespace qm_core::logic
