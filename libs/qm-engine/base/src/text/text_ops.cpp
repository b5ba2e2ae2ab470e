/*
 * Small helpers that text layout, painting and measuring lean on, all free functions without state
 * of their own. Text is walked as UTF-8 through byte offsets, so the offsets returned by the word
 * and run splitters index the string that was passed in, plus any offset given. Pixel writing goes
 * through a PixelTarget whose buffers and ink bounds belong to the caller and are updated in
 * place. Colour mixing funnels through to_byte, which keeps odd floats inside a byte.
 */
#include "text/text_ops.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_engine::text {

namespace utf8 = qm_core::text::utf8;

float round_half_away(float v) { return std::round(v); }

bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!utf8::is_white_space(utf8::next(text, i))) return false;
  return true;
}

char32_t char_before(std::string_view text, std::size_t at) {
  // Zero stands for no character, at the start or past the end. In "aé" with `at` 3, k starts on
  // the continuation byte 2, steps back to 1 and decodes é.
  if (at == 0 || at > text.size()) return 0;
  std::size_t k = at - 1;
  while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
  return utf8::next(text, k);
}

std::uint64_t request_hash(const TextMeasureRequest& r, bool with_line_height) {
  qm_core::text::SipHash13 h;
  const auto bytes = [&](const auto& v) {
    h.write(reinterpret_cast<const unsigned char*>(&v), sizeof v);
  };
  h.write(r.text);
  // 0xFF does not occur in UTF-8, so it ends the string and keeps its tail from running into the
  // next field.
  bytes(std::uint8_t{0xFF});
  bytes(std::uint64_t{r.font ? 1u : 0u});
  if (r.font) {
    h.write(*r.font);
    bytes(std::uint8_t{0xFF});
  }
  bytes(r.weight);
  bytes(std::uint8_t{r.italic});
  bytes(r.letter_spacing);
  bytes(r.word_spacing);
  bytes(r.size);
  if (with_line_height) bytes(r.line_height);
  return h.finish();
}

std::uint8_t to_byte(float v) {
  // The negated test sends NaN to 0 along with negatives; casting NaN to an integer would be
  // undefined.
  if (!(v > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(std::round(v), 255.0f));
}

void write_glyph_pixels(PixelTarget& t, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, Rgba color, std::uint8_t run_alpha) {
  if (w <= 0 || h <= 0 || !t.pixels) return;
  const std::uint32_t a = color.a;
  // Integer division rounds down: coverage 128 at run alpha 128 gives 16384 / 255 = 64.
  const auto A = static_cast<std::uint8_t>(a * run_alpha / 255);
  for (std::int32_t r = y; r < y + h; ++r) {
    if (t.bottom_clip && r >= *t.bottom_clip) break;
    // The sum is taken in 64 bits so that a large row plus dy cannot overflow before the bounds
    // test.
    const std::int64_t py = std::int64_t{r} + t.dy;
    if (py < 0 || py >= t.height) continue;
    for (std::int32_t c = x; c < x + w; ++c) {
      const std::int64_t px = std::int64_t{c} + t.dx;
      if (px < 0 || px >= t.width) continue;
      const std::size_t i = static_cast<std::size_t>(py) * t.width + static_cast<std::size_t>(px);
      // Ink bounds follow the glyph's coverage, not A, so a run with alpha 0 still reports its
      // extent. They only widen from the values the caller put in.
      if (a != 0) {
        t.ink_left = std::min<std::int32_t>(t.ink_left, static_cast<std::int32_t>(px));
        t.ink_top = std::min<std::int32_t>(t.ink_top, static_cast<std::int32_t>(py));
        t.ink_right = std::max<std::int32_t>(t.ink_right, static_cast<std::int32_t>(px + 1));
        t.ink_bottom = std::max<std::int32_t>(t.ink_bottom, static_cast<std::int32_t>(py + 1));
      }
      if (t.coverage)
        (*t.coverage)[i] = std::max<std::uint8_t>((*t.coverage)[i], static_cast<std::uint8_t>(a));
      std::uint8_t* p = t.pixels->data() + i * 4;
      // Strictly less: at equal alpha the earlier colour stays, and a pixel with A of 0 writes
      // nothing.
      if (p[3] < A) {
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        p[3] = A;
      }
    }
  }
}

Rgba sample_stops(std::span<const ColorStop> stops, float t) {
  if (stops.empty()) return {};
  t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
  if (stops.size() == 1 || t <= stops[0].position) return stops[0].color;
  // Finds the first stop at or beyond t. With stops at 0, 0.5 and 1 and t 0.75, i ends at 2 and f
  // is 0.5. The floor on the divisor below covers stops that share a position.
  std::size_t i = 1;
  while (i < stops.size() && !(t <= stops[i].position)) ++i;
  if (i == stops.size()) return stops.back().color;
  const ColorStop& a = stops[i - 1];
  const ColorStop& b = stops[i];
  const float f =
      std::clamp((t - a.position) / std::max(b.position - a.position, 0.0001f), 0.0f, 1.0f);
  const auto mix = [f](std::uint8_t x, std::uint8_t y) {
    return to_byte(static_cast<float>(x) + f * (static_cast<float>(y) - static_cast<float>(x)));
  };
  return {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
          mix(a.color.a, b.color.a)};
}

std::vector<std::size_t> word_starts(std::string_view text) {
  std::vector<std::size_t> out;
  bool after_space = true;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const bool ws = utf8::is_white_space(utf8::next(text, i));
    if (!ws && after_space) out.push_back(at);
    after_space = ws;
  }
  return out;
}

std::vector<TextRunSpan> split_word_spacing(std::string_view text, std::size_t offset,
                                            const RunAttrs& attrs, float spacing) {
  std::vector<TextRunSpan> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool space = text[i] == ' ';
    std::size_t j = i;
    while (j < text.size() && (text[j] == ' ') == space) ++j;
    TextRunSpan run{offset + i, offset + j, attrs};
    // The value replaces the run's letter spacing, so callers pass letter and word spacing already
    // summed.
    if (space) run.attrs.letter_spacing = spacing;
    out.push_back(std::move(run));
    i = j;
  }
  return out;
}

TextSpec scaled_spec(const TextSpec& spec, float k) {
  TextSpec out = spec;
  out.size *= k;
  for (SpanSpec& s : out.spans)
    if (s.size) *s.size *= k;
  return out;
}

std::vector<LineEntry> line_list(const TextLayout& layout, std::optional<std::uint16_t> max_lines) {
  std::vector<LineEntry> out;
  for (const LayoutLine& line : layout.lines()) {
    // A limit of 0 means no limit.
    if (max_lines && *max_lines > 0 && out.size() >= *max_lines) break;
    LineEntry e{line.top, line.height, 0, line.width};
    bool any = false;
    for (const LayoutGlyph& g : line.glyphs) {
      // Glyphs without a position are skipped; a line with none left keeps left at 0.
      if (std::isnan(g.x)) continue;
      e.left = any ? std::min(e.left, g.x) : g.x;
      any = true;
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace qm_engine::text
