// A text drawn on the processor into its own picture: glyph images at integer pixel
// positions, each glyph carrying its run's colour and alpha, then the decorations, then the
// unused margin trimmed equally on both sides.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>

#include "qm/core/text/utf8.hpp"
#include "text/decorations.hpp"
#include "text/outline_path.hpp"
#include "text/system_impl.hpp"
#include "text/text_ops.hpp"
#include "text/unit_order.hpp"

namespace qm_engine::text {

namespace utf8 = qm_core::text::utf8;

namespace {

constexpr std::uint32_t kMaxSide = 32768;
// Both limits are needed: 32768 × 2048 just fits the pixel limit, while 32768 × 32768 passes the
// side limit alone and would take 4 GiB at four bytes a pixel.
constexpr std::uint64_t kMaxPixels = 64ull << 20;

// Converts with saturation, because casting an out-of-range double is undefined. NaN fails the
// first test and gives 0; a huge size gives the largest value, which the side limit in rasterise
// then rejects.
std::uint32_t to_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Every point of the path moved by f.
template <class F>
void move_points(std::vector<PathSegment>& path, F f) {
  for (PathSegment& seg : path)
    std::visit(
        [&](auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, MoveTo> || std::is_same_v<T, LineTo>)
            f(s.p);
          else if constexpr (std::is_same_v<T, QuadTo>) {
            f(s.c);
            f(s.p);
          } else if constexpr (std::is_same_v<T, CubicTo>) {
            f(s.c1);
            f(s.c2);
            f(s.p);
          }
        },
        seg);
}

struct Box {
  float l, t, r, b;
};

// Finds the index of the first rectangle holding the point, edges included. A point outside them
// all goes to the rectangle with the nearest centre, by horizontal plus vertical distance; nullopt
// comes back only for an empty list.
std::optional<std::size_t> unit_of(const std::vector<std::array<float, 4>>& rects, float cx,
                                   float cy) {
  if (rects.empty()) return std::nullopt;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& r = rects[i];
    if (cx >= r[0] && cx <= r[0] + r[2] && cy >= r[1] && cy <= r[1] + r[3]) return i;
  }
  std::size_t best = 0;
  float best_d = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& r = rects[i];
    const float d = std::abs(r[0] + r[2] / 2 - cx) + std::abs(r[1] + r[3] / 2 - cy);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// The picture's size: the text's own box (`cw` × `ch`), the reach of the paint's outlines and
// extrusion (`d`), the largest size (`s`), the margin (`m`) and the padding either side.
struct Frame {
  float cw = 0, ch = 0;
  float d = 0;
  float s = 0;
  float m = 0;
  float pad_v = 0, pad_h = 0;
  std::uint32_t W = 0, H = 0;
};

Frame frame_of(const TextSpec& spec, const std::vector<LineEntry>& entries, float lh,
               bool with_margin) {
  Frame f;
  if (spec.auto_width) {
    float widest = 0;
    for (const LineEntry& e : entries) widest = std::max(widest, e.width);
    f.cw = entries.empty() ? 1.0f : std::max(std::ceil(widest), 1.0f);
  } else {
    // NaN is replaced first, since std::max with NaN as its first argument returns NaN.
    f.cw = std::ceil(std::max(std::isnan(spec.width) ? 1.0f : spec.width, 1.0f));
  }
  // Starting from the line height gives a text without lines a picture one line high.
  float bottom = lh;
  for (const LineEntry& e : entries) bottom = std::max(bottom, e.top + e.height);
  f.ch = std::ceil(bottom);

  if (spec.paint) {
    // Outlines add up outwards, so widths 2 and 3 with an extrusion depth of 4.5 reach 9.5,
    // rounded up to 10.
    float sum = 0;
    for (const TextOutline& o : spec.paint->outlines) sum += o.width;
    if (spec.paint->extrude) sum += spec.paint->extrude->depth;
    f.d = std::ceil(sum);
  }
  float box_v = 0, box_h = 0;
  if (spec.box) {
    // The larger of two opposite paddings serves both sides, which keeps the text box centred in
    // the frame.
    box_v = std::ceil(std::max({spec.box->padding[0], spec.box->padding[2], 0.0f}));
    box_h = std::ceil(std::max({spec.box->padding[1], spec.box->padding[3], 0.0f}));
  }
  f.s = std::max(spec.size, 1.0f);
  for (const SpanSpec& sp : spec.spans)
    if (sp.size) f.s = std::max(f.s, *sp.size);
  f.m = with_margin ? std::ceil(0.75f * f.s) : 0.0f;
  // Padding and paint reach share the same space, so the larger counts, and the margin comes on
  // top. With a box padding of 12, a reach of 3 and size 40, the margin is 30 and the pad 42; a
  // text 200 wide then gives W = 284. Each part is already rounded up, so the pads are whole
  // pixels.
  f.pad_v = std::max(box_v, f.d) + f.m;
  f.pad_h = std::max(box_h, f.d) + f.m;
  f.W = to_u32(2.0 * f.pad_h + f.cw);
  f.H = std::max<std::uint32_t>(1, to_u32(2.0 * f.pad_v + f.ch));
  return f;
}

// Unit boxes: each line's share of a line, word or character (or of each glyph), grown by the
// units' rules, into `out`'s unit rectangles, ids and words.
void unit_boxes(const BuiltLayout& built, const TextSpec& spec, const Frame& f, RenderedText& out) {
  // The caller must have checked that spec.unit is set, as it is dereferenced below. Word and
  // character numbers run on through the whole text instead of restarting on each line.
  const TextLayout& layout = built.layout;
  const std::string& text = layout.text();
  const float s = f.s;
  std::vector<std::uint32_t> glyph_units;  // with glyph_boxes: the unit of each box key
  const TextUnit unit = *spec.unit;
  // Line and word boxes get about 6 pixels more on the left and right at size 50; character and
  // per-glyph boxes stay at the advance.
  const float up = (unit != TextUnit::Character && !spec.glyph_boxes) ? 0.12f * s : 0.0f;
  // Keyed by box number, then line, so a word broken over two lines gets one box on each, and
  // iteration yields the boxes in unit order.
  std::map<std::pair<std::uint32_t, std::size_t>, Box> boxes;
  std::map<std::pair<std::uint32_t, std::size_t>, std::uint32_t>
      box_words;  // its first glyph's word
  std::size_t words_before = 0, paragraph = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> starts;
  std::size_t para_start = 0;
  std::optional<std::size_t> last_start;
  std::uint32_t char_count = 0;
  const auto& lines = layout.lines();
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const LayoutLine& line = lines[r];
    if (line.paragraph != paragraph) {
      // A flagged paragraph carries on the last word of the one before it. After three words,
      // numbered 0 to 2, its first word is number 2 again instead of 3.
      if (paragraph != std::numeric_limits<std::size_t>::max()) words_before += starts.size();
      if (line.paragraph < built.split_flags.size() && built.split_flags[line.paragraph] &&
          words_before > 0)
        --words_before;
      paragraph = line.paragraph;
      para_start = line.start;
      std::size_t pend = text.find('\n', para_start);
      if (pend == std::string::npos) pend = text.size();
      starts = word_starts(std::string_view(text).substr(para_start, pend - para_start));
      // Word starts become offsets into the whole text, to be comparable with the glyphs' start
      // values.
      for (std::size_t& w : starts) w += para_start;
    }
    // Blank glyphs neither make nor widen a box. The rest are put in text order, since the
    // numbering below must follow the text and not the order in which the line holds its glyphs.
    std::vector<const LayoutGlyph*> glyphs;
    for (const LayoutGlyph& g : line.glyphs)
      if (!is_blank(std::string_view(text).substr(g.start, g.end - g.start))) glyphs.push_back(&g);
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const auto* a, const auto* b) { return a->start < b->start; });
    for (const LayoutGlyph* g : glyphs) {
      // k counts the word starts at or before the glyph. With starts 0, 6 and 10, a glyph at 7
      // gives k = 2 and so the second word; the floor of 1 keeps a glyph before the first start
      // from going below zero.
      const auto k = static_cast<std::size_t>(
          std::upper_bound(starts.begin(), starts.end(), g->start) - starts.begin());
      const auto word = static_cast<std::uint32_t>(
          starts.empty() ? words_before : words_before + std::max<std::size_t>(k, 1) - 1);
      std::uint32_t u = 0;
      if (unit == TextUnit::Line)
        u = static_cast<std::uint32_t>(r);
      else if (unit == TextUnit::Word) {
        u = word;
      } else {
        // Glyphs that share a start offset, such as a base and its mark from one cluster, count as
        // one character.
        if (last_start && *last_start != g->start) ++char_count;
        last_start = g->start;
        u = char_count;
      }
      std::uint32_t key = u;
      // Here each glyph has a box of its own, so the key becomes the glyph's running number and
      // glyph_units keeps the way back to its unit.
      if (spec.glyph_boxes) {
        glyph_units.push_back(u);
        key = static_cast<std::uint32_t>(glyph_units.size() - 1);
      }
      const Box b{g->x - up, line.top, g->x + g->advance + up, line.top + line.height};
      // try_emplace leaves an existing entry alone, so the word stays that of the box's first
      // glyph while the box itself grows below.
      box_words.try_emplace({key, r}, word);
      auto [it, fresh] = boxes.try_emplace({key, r}, b);
      if (!fresh) {
        it->second.l = std::min(it->second.l, b.l);
        it->second.t = std::min(it->second.t, b.t);
        it->second.r = std::max(it->second.r, b.r);
        it->second.b = std::max(it->second.b, b.b);
      }
    }
  }
  std::vector<UnitBox> grown;
  grown.reserve(boxes.size());
  for (const auto& [key, b] : boxes) {
    grown.push_back({key.first, b.l, b.t, b.r, b.b});
    if (b.l <= b.r) out.unit_words.push_back(box_words[key]);  // beside the boxes kept below
  }
  const std::vector<std::uint64_t> map(glyph_units.begin(), glyph_units.end());
  std::vector<std::array<float, 4>> rects;
  std::vector<std::uint64_t> units;
  unit_rects(grown, f.cw, map, spec.glyph_boxes, rects, units);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    // Boxes were measured from the text box's corner; the pads move them into picture coordinates,
    // which unit_of and the searches in draw_glyphs expect.
    out.unit_rects.push_back(
        {rects[i][0] + f.pad_h, rects[i][1] + f.pad_v, rects[i][2], rects[i][3]});
    out.unit_ids.push_back(static_cast<std::uint32_t>(units[i]));
  }
}

// Row spreading for per-glyph boxes: each glyph's shift along its row, its spread rectangle in
// `out`, and the width the spreading adds to the picture (`W` grows by it).
std::vector<float> spread_rows(const TextSpec& spec, float s, std::uint32_t& W, RenderedText& out) {
  std::vector<float> spread(out.unit_rects.size(), 0.0f);
  if (!spec.glyph_boxes || out.unit_rects.empty()) return spread;
  // How far the stroke goes beyond the glyph edge: nothing inside, half its width when centred,
  // all of it outside, the last two at least one pixel.
  float reach = 0;
  if (spec.stroke && spec.stroke->width > 0)
    reach = spec.stroke_align == StrokeAlign::Inside   ? 0.0f
            : spec.stroke_align == StrokeAlign::Center ? std::max(spec.stroke->width / 2, 1.0f)
                                                       : std::max(spec.stroke->width, 1.0f);
  float extra = reach;
  if (spec.paint) {
    for (const TextOutline& o : spec.paint->outlines) extra += o.width;
    if (spec.paint->extrude) extra += spec.paint->extrude->depth;
  }
  // The gap has room for the reach of two neighbours. At size 50 without stroke or paint it is 2 ×
  // 8 + 2 = 18; an outside stroke of 3 makes it 24.
  float g = 2 * (std::ceil(extra) + std::ceil(0.15f * s)) + 2;
  std::vector<float> rows;
  std::vector<std::size_t> row_of(out.unit_rects.size());
  // Boxes whose tops lie within half a pixel of a row's first box belong to that row.
  for (std::size_t i = 0; i < out.unit_rects.size(); ++i) {
    std::size_t r = 0;
    while (r < rows.size() && std::abs(rows[r] - out.unit_rects[i][1]) > 0.5f) ++r;
    if (r == rows.size()) rows.push_back(out.unit_rects[i][1]);
    row_of[i] = r;
  }
  std::vector<std::size_t> per_row(rows.size(), 0);
  std::vector<float> lefts(out.unit_rects.size());
  std::vector<std::uint64_t> row_keys(out.unit_rects.size());
  for (std::size_t i = 0; i < out.unit_rects.size(); ++i) {
    ++per_row[row_of[i]];
    lefts[i] = out.unit_rects[i][0];
    row_keys[i] = row_of[i];
  }
  const std::vector<std::uint64_t> position =
      order_in_unit(lefts, row_keys, 0, out.unit_rects.size());
  const float k = static_cast<float>(*std::max_element(per_row.begin(), per_row.end()));
  // The gap shrinks to keep the widened picture within 8000 pixels. With W = 7000, nine glyphs in
  // the longest row and a gap of 120, the total would be 8200, so the gap drops to 100. A picture
  // already 8000 wide gets no spreading at all.
  if (g * (1 + k) + static_cast<float>(W) > 8000)
    g = std::floor(std::max((8000 - static_cast<float>(W)) / (1 + k), 0.0f));
  if (g > 0) {
    for (std::size_t i = 0; i < out.unit_rects.size(); ++i) {
      // With a gap of 18, positions 0, 1 and 2 move by 9, 27 and 45. Each rectangle takes half a
      // gap on either side of its moved glyph, and a longest row of three widens the picture by 4
      // × 18 = 72.
      spread[i] = (static_cast<float>(position[i]) + 0.5f) * g;
      const auto& r = out.unit_rects[i];
      out.spread_rects.push_back({r[0] + spread[i] - g / 2, r[1], r[2] + g, r[3]});
    }
    out.spread_width = to_u32(std::ceil((1 + k) * g));
    W = to_u32(static_cast<double>(W) + out.spread_width);
  }
  return spread;
}

// Glyph colour: the run's colour with its own alpha, else the text's.
Rgba glyph_color(const LayoutGlyph& g, const TextSpec& spec) {
  return g.color ? *g.color : spec.color;
}

// The outlines of the shown lines' glyphs, in picture pixels before the trim, each with its
// colour and unit.
std::vector<GlyphOutline> glyph_outlines(TextSystem::Impl& sys, const TextLayout& layout,
                                         const TextSpec& spec, std::size_t counted, const Frame& f,
                                         const RenderedText& out) {
  // Outlines keep their unspread places: unlike draw_glyphs, nothing here adds the row shift.
  // Lines from `counted` on are left out.
  std::vector<GlyphOutline> captured;
  for (std::size_t r = 0; r < layout.lines().size() && r < counted; ++r) {
    const LayoutLine& line = layout.lines()[r];
    for (const LayoutGlyph& g : line.glyphs) {
      auto path = sys.glyphs.outline(sys.db, g.face, g.glyph, g.font_size);
      if (path.empty()) continue;
      // Glyph offsets are fractions of the font size; the vertical one points upwards, so it is
      // subtracted.
      const float ox = g.x + g.x_offset * g.font_size + f.pad_h;
      const float oy = line.baseline - g.y_offset * g.font_size + f.pad_v;
      GlyphOutline o;
      o.path = outline_to_path(std::move(path), ox, oy);
      o.color = glyph_color(g, spec);
      // The unit recorded is an index into unit_rects, not a value from unit_ids.
      if (auto u = unit_of(out.unit_rects, g.x + g.advance / 2 + f.pad_h,
                           line.top + line.height / 2 + f.pad_v))
        o.unit = static_cast<std::uint32_t>(*u);
      captured.push_back(std::move(o));
    }
  }
  return captured;
}

// Every glyph's image into `target`, moved along its row by its unit's spread.
void draw_glyphs(TextSystem::Impl& sys, const TextLayout& layout, const TextSpec& spec,
                 const std::vector<float>& spread, const RenderedText& out, const Frame& f,
                 PixelTarget& target) {
  for (const LayoutLine& line : layout.lines()) {
    for (const LayoutGlyph& g : line.glyphs) {
      const GlyphImage* img = sys.glyphs.image(sys.db, g.face, g.glyph, g.font_size);
      if (!img) continue;
      float move = 0;
      if (!spread.empty() && !out.spread_rects.empty()) {
        // The glyph's centre picks the rectangle, with the pads added to match unit_rects. There
        // is no nearest match as in unit_of: a glyph outside them all does not move.
        const float cx = g.x + g.advance / 2 + f.pad_h, cy = line.top + line.height / 2 + f.pad_v;
        for (std::size_t i = 0; i < out.unit_rects.size(); ++i) {
          const auto& r = out.unit_rects[i];
          if (cx >= r[0] && cx <= r[0] + r[2] && cy >= r[1] && cy <= r[1] + r[3]) {
            move = std::round(spread[i]);
            break;
          }
        }
      }
      // The pen is rounded to a whole pixel before the image's own offsets are added. The pads are
      // left out here because the target carries them as dx and dy.
      const auto px =
          static_cast<std::int32_t>(std::lround(g.x + g.x_offset * g.font_size + move)) + img->left;
      const auto py =
          static_cast<std::int32_t>(std::lround(line.baseline - g.y_offset * g.font_size)) -
          img->top;
      const Rgba col = glyph_color(g, spec);
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * img->width + x;
          // A colour image holds four bytes a pixel and keeps its own colours; any other holds one
          // byte of alpha, painted in the run's colour. The run's alpha is passed separately for
          // both.
          Rgba c = img->color ? Rgba{img->data[i * 4], img->data[i * 4 + 1], img->data[i * 4 + 2],
                                     img->data[i * 4 + 3]}
                              : Rgba{col.r, col.g, col.b, img->data[i]};
          if (c.a == 0) continue;
          write_glyph_pixels(target, px + x, py + y, 1, 1, c, col.a);
        }
    }
  }
}

// Trim the margin the ink does not need, equally on both sides: the kept picture, margins and
// rectangles into `out`, the captured outlines moved with it.
void trim_margin(const std::vector<std::uint8_t>& pixels, std::uint32_t W, std::uint32_t H,
                 const PixelTarget& target, const Frame& f, RenderedText& out,
                 std::vector<GlyphOutline>& captured) {
  const int n = static_cast<int>(f.m);
  // Both sides lose the same amount, so the side with less free space decides.
  const int empty_x = std::min<int>(target.ink_left, static_cast<int>(W) - target.ink_right);
  const int empty_y = std::min<int>(target.ink_top, static_cast<int>(H) - target.ink_bottom);
  const int di = static_cast<int>(f.d);
  // With a margin of 30, 22 free pixels and a reach of 3, 30 − 22 + 3 = 11 are kept and 19 go from
  // each side, leaving the ink 3 pixels for its outlines. The clamp means that only margin is ever
  // cut, and nothing when the margin is 0.
  const int keep_x = std::clamp(n - empty_x + di, 0, n),
            keep_y = std::clamp(n - empty_y + di, 0, n);
  const int trim_x = n - keep_x, trim_y = n - keep_y;
  const std::uint32_t NW = W - 2u * static_cast<std::uint32_t>(trim_x),
                      NH = H - 2u * static_cast<std::uint32_t>(trim_y);
  out.pixels.resize(static_cast<std::size_t>(NW) * NH * 4);
  for (std::uint32_t y = 0; y < NH; ++y)
    std::copy_n(
        pixels.begin() +
            static_cast<std::ptrdiff_t>(((y + trim_y) * static_cast<std::size_t>(W) + trim_x) * 4),
        static_cast<std::ptrdiff_t>(NW) * 4,
        out.pixels.begin() + static_cast<std::ptrdiff_t>(y * static_cast<std::size_t>(NW) * 4));
  const auto shift = [&](std::vector<std::array<float, 4>>& rects) {
    for (auto& r : rects) {
      r[0] -= static_cast<float>(trim_x);
      // Rectangles also grow over the kept margin above and below. With 19 trimmed and 11 kept, a
      // top of 42 and height of 50 become 12 and 72, limited to the picture. The height uses the
      // new top, so this line must come first.
      r[1] = std::max(r[1] - static_cast<float>(trim_y) - static_cast<float>(keep_y), 0.0f);
      r[3] = std::min(r[3] + 2.0f * static_cast<float>(keep_y), static_cast<float>(NH) - r[1]);
    }
  };
  shift(out.unit_rects);
  shift(out.spread_rects);
  const auto move = [&](Point& p) {
    p = {p.x - static_cast<float>(trim_x), p.y - static_cast<float>(trim_y)};
  };
  for (GlyphOutline& o : captured) move_points(o.path, move);
  out.width = NW;
  out.height = NH;
  out.margin_x = keep_x;
  out.margin_y = keep_y;
}

// Lays out, measures and draws a text in an order that matters: lines are balanced before they are
// listed, unit boxes exist before rows are spread, and spreading settles the final width before
// the pixel buffer is allocated.
RenderedText rasterise(TextSystem& system, const TextSpec& spec, bool with_margin) {
  TextSystem::Impl& sys = system.impl();
  BuiltLayout built = build_layout(system, spec);
  balance_lines(system, spec, built);
  const TextLayout& layout = built.layout;
  const std::vector<LineEntry> entries = line_list(layout, spec.max_lines);
  const Frame f = frame_of(spec, entries, built.line_height, with_margin);
  std::uint32_t W = f.W;
  const std::uint32_t H = f.H;

  RenderedText out;
  // A picture this large is a runaway size, not a title: nothing is drawn.
  if (W > kMaxSide || H > kMaxSide || std::uint64_t{W} * H > kMaxPixels) {
    std::fprintf(stderr, "[text] a %ux%u text picture is too large; drawn empty\n", W, H);
    return out;
  }
  if (spec.unit) unit_boxes(built, spec, f, out);
  const std::vector<float> spread = spread_rows(spec, f.s, W, out);

  const std::size_t counted = entries.size();
  std::vector<GlyphOutline> captured;
  if (sys.capture) captured = glyph_outlines(sys, layout, spec, counted, f, out);

  // Spreading may have widened the picture since the first check. A fresh result is returned so
  // that no rectangles are left describing an empty picture.
  if (W > kMaxSide || std::uint64_t{W} * H > kMaxPixels) {
    std::fprintf(stderr, "[text] a %ux%u text picture is too large; drawn empty\n", W, H);
    return RenderedText{};
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(W) * H * 4, 0);
  std::vector<std::uint8_t> coverage;
  // The coverage plane is made only for a stroke; otherwise the target gets a null pointer.
  if (spec.stroke && spec.stroke->width > 0) coverage.assign(static_cast<std::size_t>(W) * H, 0);
  PixelTarget target;
  target.width = W;
  target.height = H;
  target.pixels = &pixels;
  target.coverage = coverage.empty() ? nullptr : &coverage;
  // The ink's left and top start at the far edges, so that taking minimums over drawn pixels can
  // bring them in.
  target.ink_left = static_cast<std::int32_t>(std::min<std::uint32_t>(W, 0x7FFFFFFF));
  target.ink_top = static_cast<std::int32_t>(std::min<std::uint32_t>(H, 0x7FFFFFFF));
  // draw_glyphs goes through all layout lines, even those beyond max_lines, so the clip is set at
  // the height of the shown text box.
  if (layout.lines().size() > counted || !with_margin)
    target.bottom_clip = static_cast<std::int32_t>(f.ch);
  target.dx = static_cast<std::int32_t>(f.pad_h);
  target.dy = static_cast<std::int32_t>(f.pad_v);
  draw_glyphs(sys, layout, spec, spread, out, f, target);

  // Decorations do not update the target's ink bounds, which is why trim_margin adds the paint's
  // reach itself. They must be drawn before the trim, while picture and pads still agree.
  decorate(spec, Picture{W, H, pixels, coverage}, entries, f.pad_h, f.pad_v);

  trim_margin(pixels, W, H, target, f, out, captured);
  // Handed over only after the trim, so the outlines match the final picture's coordinates.
  if (sys.capture)
    for (GlyphOutline& o : captured) sys.capture->push_back(std::move(o));
  out.rtl = !layout.lines().empty() && layout.lines().front().rtl;
  return out;
}

}  // namespace

// Fonts are brought up to date before any layout. A positive fit_height first yields a scale
// factor, and the scaled copy of the spec is then drawn once; zero or a negative value draws the
// spec as it is.
RenderedText render_text(TextSystem& system, const TextSpec& spec, bool with_margin) {
  ensure_builtin_fonts(system, spec);
  sync_fonts(system);
  if (spec.fit_height && *spec.fit_height > 0) {
    const float k = fit_scale(system, spec);
    return rasterise(system, scaled_spec(spec, k), with_margin);
  }
  return rasterise(system, spec, with_margin);
}

std::pair<RenderedText, std::vector<GlyphOutline>> render_text_outlines(TextSystem& system,
                                                                        const TextSpec& spec) {
  // Filling the optional is what switches outline capture on in rasterise. It belongs to the
  // system, so no other render may use the same system until it is reset.
  system.impl().capture.emplace();
  RenderedText r = render_text(system, spec, true);
  std::vector<GlyphOutline> out = std::move(*system.impl().capture);
  system.impl().capture.reset();
  return {std::move(r), std::move(out)};
}

}  // namespace qm_engine::text
