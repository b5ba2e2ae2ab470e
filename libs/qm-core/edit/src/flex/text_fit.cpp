/*
 * Turns a slot's words into a box by choosing a width, then a type size, then a line width.
 * measure_text_kid derives the width from the offer and the slot's sizing, and fit_text lowers the
 * scale until the lines are within their allowance or a floor is reached. balance_text then
 * narrows the block as far as the same number of lines permits. The sizes build on text_scale and
 * node_scale in the context, so a result holds only for the scales it was measured at.
 */
#include <algorithm>
#include <cmath>

#include "flex/numbers.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/flex/solve.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::flex {

namespace {

using model::clip::LayerSize;
using model::clip::LongWords;

using numbers::bounded;
using numbers::hi;
using numbers::lo;

// Lines above this are not worth asking for: a card never shows more.
constexpr std::uint32_t most_lines = 40;

// Callers pass wrap as false with a width of 0 to get the natural size. Each call raises
// text_measures.
measure::Measured measured(const SlotText& t, float size, bool wrap, float width,
                           SolveContext& ctx) {
  ++ctx.text_measures;
  measure::TextRun run;
  run.text = t.words;
  run.font = t.font;
  run.tracking = t.tracking;
  run.size = size;
  run.weight = t.weight;
  run.italic = t.italic;
  run.line_height = t.line_height;
  return measure::measure_text(run, wrap, width);
}

// A trailing newline does not open another line: "a\nb" gives 2, "a\n" gives 1 and empty text
// gives 0.
std::uint32_t hard_lines(std::string_view words) {
  const auto feeds = static_cast<std::uint32_t>(std::count(words.begin(), words.end(), '\n'));
  const bool tail = !words.empty() && words.back() != '\n';
  return std::min(feeds + (tail ? 1u : 0u), most_lines);
}

// The cast matters where char is signed, as bytes from 0x80 up would be negative and pass the
// test.
bool all_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<MeasuredBox> measure_text_kid(const model::flex::kid::Text& k, SolveContext& ctx,
                                            float a) {
  const auto found = ctx.texts.find(k.slot);
  if (found == ctx.texts.end()) return std::nullopt;
  // Blank text yields no box, so it takes up no gap in its parent either.
  if (text::utf8::trim_white_space(found->second.words).empty()) return std::nullopt;
  // Works on a copy, so the repairs below do not reach ctx.texts.
  SlotText text = found->second;
  // Type that is not a number measures as nothing rather than spreading NaN through the card.
  for (float* v : {&text.size, &text.tracking})
    if (!std::isfinite(*v)) *v = 0;
  if (!std::isfinite(text.line_height)) text.line_height = 1.2f;
  const float s = ctx.node_scale;

  const auto sz = ctx.sizing.find(k.slot);
  const SlotSizing* sizing = sz == ctx.sizing.end() ? nullptr : &sz->second;
  const std::optional<LayerSize> mode =
      sizing ? std::optional<LayerSize>(sizing->sizing.width) : std::nullopt;
  const LongWords long_words = sizing ? sizing->sizing.long_words : LongWords::shrink;

  // The slot's maximum width is taken as it is, while the kid's own max_w below is multiplied by
  // node_scale.
  const float a2 = sizing && sizing->sizing.max_width ? lo(a, *sizing->sizing.max_width) : a;
  float w0 = k.max_w && std::isfinite(*k.max_w) ? lo(a, *k.max_w * s) : a;
  w0 = lo(w0, a2);
  // Affects only text that neither fills nor has a fixed width, because w0 is used in the last
  // branch alone. The floor of 1 keeps an empty current size from giving a zero width.
  if (ctx.keep_sizes)
    if (const auto cur = ctx.current_sizes.find(k.slot); cur != ctx.current_sizes.end())
      w0 = lo(w0, hi(cur->second[0], 1.0f));
  const std::uint16_t lines = k.max_lines == 0 ? 1 : k.max_lines;

  float w = 0, h = 0;
  TextFit fit;
  if (mode == LayerSize::fixed) {
    const float w1 = lo(numbers::real(sizing->last_w), a2);
    const FittedText f = fit_text(text, w1, lines, long_words, ctx);
    // The box keeps its set width even when the words are narrower. Only an unbounded width falls
    // back to the width of the words, and the filling case follows the same rule.
    w = bounded(w1) ? w1 : f.w;
    h = f.h;
    fit = f.fit;
  } else if (mode == LayerSize::fill) {
    const FittedText f = fit_text(text, a2, lines, long_words, ctx);
    w = bounded(a2) ? a2 : f.w;
    h = f.h;
    fit = f.fit;
  } else {
    const FittedText f = fit_text(text, w0, lines, long_words, ctx);
    w = f.w;
    h = f.h;
    fit = f.fit;
  }
  MeasuredBox box = numbers::clamped_leaf(ctx, MeasuredBox::Kind::text, k.slot, w, h);
  box.fit = fit;
  return box;
}

FittedText fit_text(const SlotText& text, float m, std::uint16_t allowance, LongWords long_words,
                    SolveContext& ctx) {
  const float b = ctx.text_scale * ctx.node_scale;
  const float f = text.size;
  std::uint32_t l = std::max<std::uint32_t>(allowance, 1);
  // Line breaks in the words raise the allowance, so they do not cause shrinking by themselves;
  // with keep_sizes the allowance stands.
  if (!ctx.keep_sizes) l = std::max(l, hard_lines(text.words));

  // Measured once at scale b. Other scales are derived from it in proportion, as widest * r / b.
  float widest = 0;
  for (std::string_view word : text::utf8::split_white_space(text.words)) {
    if (word.empty()) continue;
    SlotText one = text;
    one.words = std::string(word);
    widest = hi(widest, measured(one, b * f, false, 0, ctx).width);
  }
  const std::uint32_t allowed = long_words == LongWords::wrap ? most_lines : l;
  const BalanceInputs in{widest, b, &text, m};

  const measure::Measured natural = measured(text, b * f, false, 0, ctx);
  if (natural.width <= m && natural.lines <= allowed)
    return balance_text(natural.lines, allowed, b, natural.width, in, ctx);

  float r = b;
  // Starts at a scale where the longest word fits, but not below a type size of 28 unless b is
  // already smaller. With b 1, size 40, m 180 and widest 240, the first term is 0.7425 and the
  // limit 0.7, so r is 0.7425.
  if (long_words != LongWords::cut && m < widest && widest > 0)
    r = hi(0.99f * b * m / widest, lo(b, 28 / f));
  // Only the shrink mode can go lower than its starting scale. In the other modes the floor equals
  // r, so the loop measures once.
  const float floor = long_words == LongWords::shrink ? lo(r, 0.72f * b) : r;

  measure::Measured got{};
  for (;;) {
    got = measured(text, r * f, true, hi(m, 1.0f), ctx);
    if (got.lines <= allowed) return balance_text(got.lines, allowed, r, got.width, in, ctx);
    // Also ends a NaN scale: nothing below compares true with it.
    if (!(r > floor)) break;
    r = hi(r * 0.93f, floor);
  }

  if (long_words != LongWords::shrink || ctx.keep_sizes) {
    FittedText cut;
    // The margin of 1.5 stays within m, unless the measured width is already larger.
    cut.w = lo(got.width + 1.5f, hi(m, got.width));
    // The height covers the allowed lines, not the measured ones, as the rest is cut off.
    cut.h = text.line_height * static_cast<float>(allowed) * r * f;
    cut.fit = TextFit{r * f, static_cast<std::uint16_t>(std::min<std::uint32_t>(allowed, 65535)),
                      r < b, true};
    return cut;
  }
  // Too long to shrink into its lines: the words take the lines they need. A link or a word
  // in a script without spaces breaks inside itself, so it keeps a margin from the edge.
  float wrap_at = m;
  const std::string_view trimmed = text::utf8::trim_white_space(text.words);
  const bool spaceless = text::utf8::split_white_space(trimmed).size() <= 1;
  const bool reduced = spaceless &&
                       (trimmed.find("://") != std::string_view::npos || !all_ascii(trimmed)) &&
                       widest * r / b > m;
  if (reduced) wrap_at = 0.94f * m;
  // Measured again because wrap_at may be narrower than m, which can add lines. The allowance
  // passed on is most_lines, so the height follows the lines needed, up to that cap.
  got = measured(text, r * f, true, hi(wrap_at, 1.0f), ctx);
  return balance_text(got.lines, most_lines, r, reduced ? wrap_at : got.width, in, ctx);
}

// Takes a layout of k lines and width d at scale c, and halves the range of widths to find a
// narrow one that still gives n lines.
FittedText balance_text(std::uint32_t k, std::uint32_t allowed, float c, float d,
                        const BalanceInputs& in, SolveContext& ctx) {
  const std::uint32_t n = std::min(k, allowed);
  const SlotText& text = *in.text;
  const float f = text.size;
  float w = d;
  if (n > 1) {
    const float ws = in.widest * c / in.base_scale;
    // No width under d / n could hold the text, nor one under the longest word. With d 300, two
    // lines and a longest word of 120, the search runs from 150 to 300 and first tries 225.
    float low = hi(d / static_cast<float>(n), lo(ws, d));
    float high = d;
    for (int probe = 0; probe < 6; ++probe) {
      const float mid = (low + high) / 2;
      const measure::Measured got = measured(text, c * f, true, mid, ctx);
      if (got.lines <= n)
        high = lo(got.width, mid);
      else
        low = mid;
    }
    w = high;
  }
  FittedText out;
  out.w = lo(w + 1.5f, hi(in.max_width, w));
  out.h = static_cast<float>(n) * c * f * text.line_height;
  out.fit = TextFit{c * f, static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 65535)),
                    c < in.base_scale, false};
  return out;
}

}  // namespace qm_core::flex
