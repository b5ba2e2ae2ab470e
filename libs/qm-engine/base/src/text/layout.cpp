// Shaping per paragraph (bidi levels, fonts and scripts itemised, HarfBuzz per item), then
// greedy breaking at ICU line-break opportunities, visual reordering and alignment per line.
// A new width re-breaks the shaped paragraphs without shaping again.
#include "qm/engine/text/text_system.hpp"

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "qm/core/model/clip/text_limits.hpp"
#include "qm/core/text/utf8.hpp"
#include "text/system_impl.hpp"

namespace qm_engine::text {

namespace utf8 = qm_core::text::utf8;

// Carries its size, line height and vertical metrics along, so lines can be assembled later
// without opening the face again.
struct ShapedGlyph {
  std::uint32_t glyph = 0;
  std::size_t cluster = 0;  // byte of the layout text
  float advance = 0, x_off = 0, y_off = 0;  // px
  float font_size = 0, ascent = 0, descent = 0, line_height = 0;  // px
  FaceId face = 0;
  std::size_t run = 0;
};

// A stretch [start, end) of layout bytes shaped in one go; an odd level means right to left.
struct ShapedItem {
  std::size_t start = 0, end = 0;
  std::uint8_t level = 0;
  std::vector<ShapedGlyph> glyphs;  // visual order within the item
};

// The text between two break opportunities: "foo bar" gives [0, 4) with trim_end 3, then [4, 7).
struct Segment {
  std::size_t start = 0, end = 0, trim_end = 0;  // trim_end: before trailing white space
};

// The shaping result of one paragraph, free of any box width, which is why it can be broken into
// lines repeatedly. The line ending is not part of [start, end), and prefix has one entry more
// than clusters.
struct ShapedParagraph {
  std::size_t start = 0, end = 0;
  bool rtl = false;
  std::vector<ShapedItem> items;
  std::vector<Segment> segments;
  std::vector<std::size_t> clusters;  // ascending cluster starts
  std::vector<double> prefix;         // widths before each cluster; one more entry
  // Metrics for a line that ends up without glyphs.
  float empty_line_height = 0, empty_ascent = 0, empty_descent = 0;

  // Adds up the clusters that start within [a, b). With clusters {0, 1, 4} and prefix {0, 10, 25,
  // 30}, width(1, 4) is 25 - 10 = 15, while width(2, 4) is 0 because no cluster starts there.
  double width(std::size_t a, std::size_t b) const {
    const auto ia = std::lower_bound(clusters.begin(), clusters.end(), a) - clusters.begin();
    const auto ib = std::lower_bound(clusters.begin(), clusters.end(), b) - clusters.begin();
    return ib > ia ? prefix[static_cast<std::size_t>(ib)] - prefix[static_cast<std::size_t>(ia)]
                   : 0.0;
  }
};

struct ShapedText {
  std::vector<ShapedParagraph> paragraphs;
};

namespace {

// Characters that continue the one before: joiners, variation selectors, skin tones, tags, the
// keycap and combining marks. They inherit its face, since a change of face would split the
// sequence into items shaped apart.
bool sticks_to_previous(char32_t c) {
  if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
      (c >= 0xE0020 && c <= 0xE007F) || c == 0x20E3 || (c >= 0xE0100 && c <= 0xE01EF))
    return true;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

// ICU's short name is the four-letter script code that HarfBuzz parses.
hb_script_t hb_script_of(UScriptCode code) {
  const char* name = uscript_getShortName(code);
  return name ? hb_script_from_string(name, -1) : HB_SCRIPT_COMMON;
}

// The hint, usually the previous character's run, spares the search when walking forward. A byte
// in no run gets the last run, as happens for empty text whose only run is [0, 0). With no runs at
// all the result is 0, an index past the end that RunLookup answers with its defaults.
std::size_t run_at(const std::vector<TextRunSpan>& runs, std::size_t byte, std::size_t hint) {
  if (hint < runs.size() && runs[hint].start <= byte && byte < runs[hint].end) return hint;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (runs[i].start <= byte && byte < runs[i].end) return i;
  return runs.empty() ? 0 : runs.size() - 1;
}

// One entry for each code point; `byte` counts from the start of the layout text, not of the
// paragraph.
struct CharInfo {
  std::size_t byte = 0;
  char32_t c = 0;
  std::uint8_t level = 0;
  std::size_t run = 0;
  UScriptCode script = USCRIPT_COMMON;
  FaceId face = 0;
};

// The attributes, size and line height of each run, the paragraph's own for a byte past them.
struct RunLookup {
  // Held by reference, so the lookup must not outlive the runs.
  const std::vector<TextRunSpan>& runs;
  float font_size;
  float line_height;
  const RunAttrs fallback_attrs{};

  const RunAttrs& attrs_of(std::size_t run) const {
    return run < runs.size() ? runs[run].attrs : fallback_attrs;
  }
  float size_of(std::size_t run) const {
    const RunAttrs& a = attrs_of(run);
    return a.font_size ? *a.font_size : font_size;
  }
  float lh_of(std::size_t run) const {
    const RunAttrs& a = attrs_of(run);
    return a.line_height ? *a.line_height : line_height;
  }
};

// Characters with their UTF-16 positions for ICU.
struct Utf16Text {
  std::vector<CharInfo> chars;
  std::vector<UChar> u16;
  std::vector<std::size_t> u16_char;  // UTF-16 unit → index in chars
};

Utf16Text utf16_text(std::string_view ptext, std::size_t pstart) {
  Utf16Text t;
  for (std::size_t i = 0; i < ptext.size();) {
    CharInfo ci;
    ci.byte = pstart + i;
    ci.c = utf8::next(ptext, i);
    const std::size_t idx = t.chars.size();
    // U+1F600 becomes 0xD83D 0xDE00, and both units map to the same character, so ICU's levels and
    // break positions lead back to it.
    if (ci.c >= 0x10000) {
      t.u16.push_back(static_cast<UChar>(0xD800 + ((ci.c - 0x10000) >> 10)));
      t.u16.push_back(static_cast<UChar>(0xDC00 + ((ci.c - 0x10000) & 0x3FF)));
      t.u16_char.push_back(idx);
      t.u16_char.push_back(idx);
    } else {
      t.u16.push_back(static_cast<UChar>(ci.c));
      t.u16_char.push_back(idx);
    }
    t.chars.push_back(ci);
  }
  return t;
}

// Bidi levels into the characters, and the paragraph's direction.
void bidi_levels(Utf16Text& t, ShapedParagraph& para) {
  // The direction comes from the first strong character, left to right if there is none. If ICU
  // fails, the levels stay 0 and the paragraph stays left to right.
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(t.u16.size()), 0, &err);
  if (U_SUCCESS(err))
    ubidi_setPara(bidi, t.u16.data(), static_cast<int32_t>(t.u16.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &err);
  if (U_SUCCESS(err)) {
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &err);
    if (U_SUCCESS(err) && levels)
      for (std::size_t u = 0; u < t.u16.size(); ++u) t.chars[t.u16_char[u]].level = levels[u];
    para.rtl = (ubidi_getParaLevel(bidi) & 1) != 0;
  }
  if (bidi) ubidi_close(bidi);
}

// Runs, scripts (common characters take their neighbours'), faces.
void runs_scripts_and_faces(TextSystem::Impl& sys, std::vector<CharInfo>& chars,
                            const RunLookup& look) {
  // The forward pass gives each common or inherited character the last real script before it.
  // Leading ones have none yet and stay marked invalid for the backward pass: in "(abc" the
  // bracket becomes Latin only there.
  std::size_t hint = 0;
  UScriptCode last = USCRIPT_INVALID_CODE;
  for (CharInfo& ci : chars) {
    hint = ci.run = run_at(look.runs, ci.byte, hint);
    UErrorCode e = U_ZERO_ERROR;
    const UScriptCode s = uscript_getScript(static_cast<UChar32>(ci.c), &e);
    if (s != USCRIPT_COMMON && s != USCRIPT_INHERITED && U_SUCCESS(e)) last = s;
    ci.script = s == USCRIPT_COMMON || s == USCRIPT_INHERITED ? last : s;
  }
  // Remains the answer for a paragraph without any real script, such as one of digits alone.
  UScriptCode next = USCRIPT_COMMON;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (it->script == USCRIPT_INVALID_CODE)
      it->script = next;
    else
      next = it->script;
  }
  for (std::size_t i = 0; i < chars.size(); ++i) {
    CharInfo& ci = chars[i];
    // Relies on the previous character having its face already, hence the forward order. Across a
    // run boundary nothing is inherited, since the items split there anyway and the new run may
    // ask for another family.
    if (i > 0 && sticks_to_previous(ci.c) && chars[i - 1].run == ci.run) {
      ci.face = chars[i - 1].face;
      ci.script = chars[i - 1].script;
      continue;
    }
    RunAttrs probe = look.attrs_of(ci.run);
    // Emoji shown as emoji (by default, or asked for with a variation selector or a skin
    // tone) take the colour emoji face before any text face that happens to carry them.
    const char32_t next = i + 1 < chars.size() ? chars[i + 1].c : 0;
    const auto cp = static_cast<UChar32>(ci.c);
    const bool emoji = u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION) ||
                       (u_hasBinaryProperty(cp, UCHAR_EMOJI) &&
                        (next == 0xFE0F || (next >= 0x1F3FB && next <= 0x1F3FF)));
    // ASCII digits, # and * also carry the emoji property; this keeps them in the text face even
    // before a variation selector, and the keycap mark after them follows.
    if (emoji && ci.c > 0x7F) {
      RunAttrs emoji = probe;
      emoji.kind = FamilyKind::Named;
      emoji.family = "Noto Color Emoji";
      const FaceId f = primary_face(sys, emoji);
      // Without the emoji face, or its glyph, the character falls through to the ordinary choice.
      if (f && sys.db.has_glyph(f, ci.c)) {
        ci.face = f;
        continue;
      }
    }
    ci.face = face_for(sys, probe, ci.c);
  }
}

// Items: one font, level, script and run each, shaped by HarfBuzz into the paragraph.
void shape_items(TextSystem::Impl& sys, const std::vector<CharInfo>& chars, std::string_view ptext,
                 std::size_t pstart, std::size_t pend, const RunLookup& look,
                 ShapedParagraph& para) {
  // A HarfBuzz buffer takes one font, direction and script, so a change in any of them starts a
  // new item. A new run does so too, even if only its colour differs, so ligatures and kerning do
  // not cross it.
  std::vector<std::pair<std::size_t, std::size_t>> item_chars;  // [first, last)
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || chars[i].face != chars[i - 1].face || chars[i].level != chars[i - 1].level ||
        chars[i].script != chars[i - 1].script || chars[i].run != chars[i - 1].run)
      item_chars.push_back({i, i + 1});
    else
      item_chars.back().second = i + 1;
  }
  hb_buffer_t* buf = hb_buffer_create();
  for (const auto& [first, last] : item_chars) {
    ShapedItem item;
    item.start = chars[first].byte;
    item.end = last < chars.size() ? chars[last].byte : pend;
    item.level = chars[first].level;
    const CharInfo& ci = chars[first];
    const RunAttrs& attrs = look.attrs_of(ci.run);
    const float size = look.size_of(ci.run);
    OpenFace* of = ci.face ? sys.db.open(ci.face) : nullptr;
    // Characters without a usable face leave no glyphs and no clusters, and so take no width.
    if (!of) continue;
    hb_buffer_clear_contents(buf);
    // The whole paragraph is passed with the item's offset and length, so HarfBuzz sees the
    // neighbouring text as context, which Arabic joining needs at item edges. Cluster values
    // therefore count from the paragraph start, and pstart is added back below.
    hb_buffer_add_utf8(buf, ptext.data(), static_cast<int>(ptext.size()),
                       static_cast<unsigned>(item.start - pstart),
                       static_cast<int>(item.end - item.start));
    hb_buffer_set_direction(buf, (item.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, hb_script_of(ci.script));
    // Fills in only properties still unset, such as the language; direction and script must be set
    // before it.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(of->hb, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    // Font units to pixels: at 16 px with 1000 units per em, an advance of 500 becomes 8 px.
    const float k = size / static_cast<float>(of->upem);
    const float spacing = attrs.letter_spacing * size;
    item.glyphs.reserve(n);
    for (unsigned g = 0; g < n; ++g) {
      ShapedGlyph sg;
      sg.glyph = info[g].codepoint;
      sg.cluster = pstart + info[g].cluster;
      sg.advance = static_cast<float>(pos[g].x_advance) * k;
      sg.x_off = static_cast<float>(pos[g].x_offset) * k;
      sg.y_off = static_cast<float>(pos[g].y_offset) * k;
      sg.font_size = size;
      sg.ascent = of->ascent * size;
      sg.descent = of->descent * size;
      sg.line_height = look.lh_of(ci.run);
      sg.face = ci.face;
      sg.run = ci.run;
      // Letter spacing is a fraction of the size, 0.1 at 20 px being 2 px. It is added once for
      // each cluster, on its last glyph, so a letter and its accent are not pulled apart.
      if (spacing != 0 && (g + 1 == n || info[g + 1].cluster != info[g].cluster))
        sg.advance += spacing;
      item.glyphs.push_back(sg);
    }
    para.items.push_back(std::move(item));
  }
  hb_buffer_destroy(buf);
  // Counts shaped paragraphs, not items; empty ones do not get here.
  ++sys.shapings;
}

// Cluster widths in logical order.
void cluster_widths(ShapedParagraph& para) {
  // Right-to-left items list their glyphs with descending clusters, so sorting by byte restores
  // logical order. Glyphs (0, 10), (3, 5), (3, 2) give clusters {0, 3} and prefix {0, 10, 17}.
  // Expects both vectors to be empty on entry.
  std::vector<std::pair<std::size_t, double>> widths;
  for (const ShapedItem& item : para.items)
    for (const ShapedGlyph& g : item.glyphs) widths.push_back({g.cluster, g.advance});
  std::sort(widths.begin(), widths.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  para.prefix.push_back(0);
  for (const auto& [c, w] : widths) {
    if (!para.clusters.empty() && para.clusters.back() == c) {
      para.prefix.back() += w;
      continue;
    }
    para.clusters.push_back(c);
    para.prefix.push_back(para.prefix.back() + w);
  }
}

// Break opportunities; a segment's trailing white space does not count when it must fit.
void break_segments(const Utf16Text& t, std::size_t pstart, std::size_t pend,
                    ShapedParagraph& para) {
  const std::vector<CharInfo>& chars = t.chars;
  const std::vector<UChar>& u16 = t.u16;
  // The extra entry maps a break at the very end of the text to pend.
  std::vector<std::size_t> u16_byte(u16.size() + 1, pend);
  for (std::size_t u = 0; u < u16.size(); ++u) u16_byte[u] = chars[t.u16_char[u]].byte;
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> lines(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err));
  std::vector<std::size_t> breaks;
  if (U_SUCCESS(err) && lines) {
    // This constructor aliases u16 instead of copying it, so the vector must stay unchanged while
    // the iterator runs.
    icu::UnicodeString us(false, u16.data(), static_cast<int32_t>(u16.size()));
    lines->setText(us);
    for (int32_t b = lines->next(); b != icu::BreakIterator::DONE; b = lines->next())
      breaks.push_back(u16_byte[static_cast<std::size_t>(
          std::min<int32_t>(b, static_cast<int32_t>(u16.size())))]);
  }
  // Makes the segments reach the paragraph's end; if ICU gave no breaks, the whole paragraph is
  // one segment.
  if (breaks.empty() || breaks.back() != pend) breaks.push_back(pend);
  std::size_t from = pstart, ci_index = 0;
  for (std::size_t b : breaks) {
    if (b <= from) continue;
    Segment seg{from, b, b};
    while (ci_index < chars.size() && chars[ci_index].byte < b) ++ci_index;
    // Walks back over the white space before the break with a copy, as ci_index only moves
    // forward. "foo  " moves trim_end from 5 to 3; a segment of white space alone ends with
    // trim_end at its start.
    std::size_t k = ci_index;
    while (k > 0 && chars[k - 1].byte >= from && utf8::is_white_space(chars[k - 1].c)) {
      seg.trim_end = chars[k - 1].byte;
      --k;
    }
    para.segments.push_back(seg);
    from = b;
  }
}

// The steps build on each other: items are split by the levels, scripts and faces found first, and
// the cluster widths are summed from the items' glyphs. Start and end are bytes of the whole text,
// with the line ending already left out.
ShapedParagraph shape_paragraph(TextSystem::Impl& sys, const std::string& text, std::size_t pstart,
                                std::size_t pend, const std::vector<TextRunSpan>& runs,
                                float font_size, float line_height) {
  ShapedParagraph para;
  para.start = pstart;
  para.end = pend;
  const std::string_view ptext(text.data() + pstart, pend - pstart);
  const RunLookup look{runs, font_size, line_height};
  {
    const std::size_t r0 = run_at(runs, pstart, 0);
    const FaceId f = primary_face(sys, look.attrs_of(r0));
    const OpenFace* of = f ? sys.db.open(f) : nullptr;
    const float s = look.size_of(r0);
    para.empty_line_height = look.lh_of(r0);
    // If no face can be opened, 0.8 and 0.2 of the size stand in: 16 and 4 px at 20 px.
    para.empty_ascent = (of ? of->ascent : 0.8f) * s;
    para.empty_descent = (of ? of->descent : 0.2f) * s;
  }
  if (ptext.empty()) {
    // Keeps prefix one entry longer than clusters here too.
    para.prefix.push_back(0);
    return para;
  }
  Utf16Text t = utf16_text(ptext, pstart);
  bidi_levels(t, para);
  runs_scripts_and_faces(sys, t.chars, look);
  shape_items(sys, t.chars, ptext, pstart, pend, look, para);
  cluster_widths(para);
  break_segments(t, pstart, pend, para);
  return para;
}

struct LinePiece {
  std::size_t start, end, trim_end;
};

// Fills each line with as many segments as fit. In a box of 50, "aaa " (30 plus a space of 5) and
// "bbb" (20) make 55 and break. Without a width the segments join into one line. At least one
// piece comes back, so an empty paragraph still has a line.
std::vector<LinePiece> break_paragraph(const ShapedParagraph& p, std::optional<float> width) {
  std::vector<LinePiece> out;
  if (p.segments.empty()) {
    out.push_back({p.start, p.end, p.end});
    return out;
  }
  // The small slack absorbs float rounding, so a line still fits a box set to its own measured
  // width.
  const double max = width ? static_cast<double>(*width) + 1e-3 : 0;
  LinePiece cur{p.start, p.start, p.start};
  double line_w = 0;  // with trailing white space
  bool empty = true;
  for (const Segment& s : p.segments) {
    // Only the trimmed width must fit: white space at the end of a line may hang over the edge,
    // but counts once another segment follows.
    const double trimmed = p.width(s.start, s.trim_end);
    if (width && !empty && line_w + trimmed > max) {
      out.push_back(cur);
      cur = {s.start, s.start, s.start};
      line_w = 0;
      empty = true;
    }
    // Also reached right after the flush above, so a long word first moves to a fresh line and is
    // split only there.
    if (width && empty && trimmed > max) {
      // A word wider than the box breaks between its clusters.
      auto it = std::lower_bound(p.clusters.begin(), p.clusters.end(), s.start);
      double acc = 0;
      for (; it != p.clusters.end() && *it < s.trim_end; ++it) {
        const std::size_t c = *it;
        const auto next = std::next(it);
        const double w = p.width(c, next == p.clusters.end() ? p.end : *next);
        // The acc > 0 test puts at least one cluster on each line, even one wider than the box.
        // Five clusters of 10 in a box of 25 give lines of 2, 2 and 1.
        if (acc > 0 && acc + w > max) {
          out.push_back({cur.start, c, c});
          cur = {c, c, c};
          acc = 0;
        }
        acc += w;
      }
      // The word's last piece stays open, so the following segments can join its line.
      line_w = acc + p.width(s.trim_end, s.end);
      cur.end = s.end;
      cur.trim_end = s.trim_end;
      empty = false;
      continue;
    }
    line_w += p.width(s.start, s.end);
    cur.end = s.end;
    cur.trim_end = s.trim_end;
    empty = false;
  }
  out.push_back(cur);
  return out;
}

}  // namespace

TextLayout::TextLayout(float font_size, float line_height)
    : font_size_(font_size), line_height_(line_height) {}
// A copy shares the shaped paragraphs with its source. That works because shape() and set_rich()
// replace or drop shaped_ rather than alter what it points to.
TextLayout::TextLayout(const TextLayout&) = default;
TextLayout& TextLayout::operator=(const TextLayout&) = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;
TextLayout::~TextLayout() = default;

// Takes effect at the next shape(); until then lines_ keeps the old breaks.
void TextLayout::set_width(std::optional<float> width) { width_ = width; }

void TextLayout::set_plain(std::string text, RunAttrs attrs) {
  // Taken before the text is moved from, so the single run spans all of it.
  const std::size_t n = text.size();
  set_rich(std::move(text), {TextRunSpan{0, n, std::move(attrs)}});
}

// Setting the same text and runs again keeps the shaped paragraphs, so it is cheap to call every
// frame. Otherwise they are dropped, and lines_ still describes the old text until shape() runs.
void TextLayout::set_rich(std::string text, std::vector<TextRunSpan> runs) {
  // No more than a layer may hold is laid out: a longer text of an older project draws its
  // beginning rather than stalling every frame it shows in.
  if (text.size() > qm_core::model::clip::kLongestText) {
    // The test above counts bytes but the limit counts characters, so a text of multi-byte
    // characters can get here and still need no cut.
    const std::size_t cut =
        qm_core::text::utf8::first_chars(text, qm_core::model::clip::kLongestText).size();
    if (cut < text.size()) {
      text.resize(cut);
      for (TextRunSpan& r : runs) {
        // With a cut at 100, run [90, 120) becomes [90, 100), while [110, 130) shrinks to nothing
        // and is erased below.
        r.start = std::min(r.start, cut);
        r.end = std::min(r.end, cut);
      }
      std::erase_if(runs, [](const TextRunSpan& r) { return r.start >= r.end; });
    }
  }
  if (text == text_ && runs == runs_) return;
  text_ = std::move(text);
  runs_ = std::move(runs);
  shaped_.reset();
}

// Works in two stages: paragraphs are shaped only if set_rich() dropped them, then the lines are
// rebuilt at every call from the current width and alignment.
void TextLayout::shape(TextSystem& system) {
  TextSystem::Impl& sys = system.impl();
  if (!shaped_) {
    auto shaped = std::make_shared<ShapedText>();
    std::size_t from = 0;
    // Runs once more after the last newline, so "a\n" gives two paragraphs, the second empty, and
    // an empty text gives one.
    for (;;) {
      const std::size_t nl = text_.find('\n', from);
      const std::size_t end = nl == std::string::npos ? text_.size() : nl;
      std::size_t pend = end;
      // Leaves the carriage return of a "\r\n" ending out of the paragraph: "ab\r\n" is shaped as
      // [0, 2).
      if (pend > from && text_[pend - 1] == '\r') --pend;
      shaped->paragraphs.push_back(
          shape_paragraph(sys, text_, from, pend, runs_, font_size_, line_height_));
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
    shaped_ = std::move(shaped);
  }

  lines_.clear();
  float top = 0;
  for (std::size_t pi = 0; pi < shaped_->paragraphs.size(); ++pi) {
    const ShapedParagraph& p = shaped_->paragraphs[pi];
    for (const LinePiece& piece : break_paragraph(p, width_)) {
      LayoutLine line;
      line.paragraph = pi;
      line.start = piece.start;
      line.end = piece.end;
      line.rtl = p.rtl;
      // Pieces of items on this line, then the runs reversed by level (bidi rule L2).
      struct Run {
        std::uint8_t level;
        std::vector<const ShapedGlyph*> glyphs;
      };
      std::vector<Run> vis;
      for (const ShapedItem& item : p.items) {
        // An item can span several lines, so its glyphs are picked by cluster; they keep their
        // visual order within the item.
        if (item.end <= piece.start || item.start >= piece.end) continue;
        Run r{item.level, {}};
        for (const ShapedGlyph& g : item.glyphs)
          if (g.cluster >= piece.start && g.cluster < piece.end) r.glyphs.push_back(&g);
        if (!r.glyphs.empty()) vis.push_back(std::move(r));
      }
      // Without an odd level min_odd stays 255 and the reversal loop does not run.
      std::uint8_t max_level = 0, min_odd = 255;
      for (const Run& r : vis) {
        max_level = std::max(max_level, r.level);
        if (r.level & 1) min_odd = std::min(min_odd, r.level);
      }
      // From the highest level down to the lowest odd one, each stretch at or above the level is
      // reversed. Items A0 B1 C2 D1 turn C alone at level 2, then B C D at level 1, giving A D C
      // B. Only whole items move, as HarfBuzz has already ordered the glyphs inside.
      for (int lev = max_level; lev >= min_odd && lev > 0; --lev) {
        for (std::size_t i = 0; i < vis.size();) {
          if (vis[i].level < lev) {
            ++i;
            continue;
          }
          std::size_t j = i;
          while (j < vis.size() && vis[j].level >= lev) ++j;
          std::reverse(vis.begin() + static_cast<std::ptrdiff_t>(i),
                       vis.begin() + static_cast<std::ptrdiff_t>(j));
          i = j;
        }
      }
      const float line_w = static_cast<float>(p.width(piece.start, piece.trim_end));
      line.width = line_w;
      float offset = 0;
      // Without a width there is nothing to align to, and the line starts at 0. A line of 60 in a
      // box of 100 starts at 20 when centred and at 40 when right-aligned; a line wider than the
      // box gives a negative offset.
      if (width_) {
        if (align_ == TextAlign::Center)
          offset = (*width_ - line_w) / 2;
        else if (align_ == TextAlign::Right)
          offset = *width_ - line_w;
        // Right-to-left lines keep their trailing white space on the left, out of sight.
        if (p.rtl) offset -= static_cast<float>(p.width(piece.trim_end, piece.end));
      }
      float pen = offset;
      float height = 0, ascent = 0, descent = 0;
      for (const Run& r : vis) {
        for (const ShapedGlyph* g : r.glyphs) {
          LayoutGlyph lg;
          lg.start = g->cluster;
          lg.x = pen;
          lg.advance = g->advance;
          // Offsets are stored as fractions of the font size, unlike x and advance, which stay in
          // pixels.
          lg.x_offset = g->font_size > 0 ? g->x_off / g->font_size : 0;
          lg.y_offset = g->font_size > 0 ? g->y_off / g->font_size : 0;
          lg.font_size = g->font_size;
          lg.face = g->face;
          lg.glyph = g->glyph;
          lg.run = g->run;
          // Shaped glyphs hold only a run index, which stays valid because set_rich() drops them
          // whenever the runs change.
          if (g->run < runs_.size()) lg.color = runs_[g->run].attrs.color;
          pen += g->advance;
          height = std::max(height, g->line_height);
          ascent = std::max(ascent, g->ascent);
          descent = std::max(descent, g->descent);
          line.glyphs.push_back(lg);
        }
      }
      // A glyph's byte range reaches to the next cluster start of its paragraph.
      for (LayoutGlyph& g : line.glyphs) {
        // With clusters {0, 2, 3}, a glyph starting at 0 ends at 2, and one starting at 3 ends
        // with the paragraph. Glyphs of one cluster share the same range.
        auto it = std::upper_bound(p.clusters.begin(), p.clusters.end(), g.start);
        g.end = it == p.clusters.end() ? p.end : *it;
      }
      // An empty paragraph, or a line whose characters found no face, still takes up its height.
      if (line.glyphs.empty()) {
        height = p.empty_line_height;
        ascent = p.empty_ascent;
        descent = p.empty_descent;
      }
      line.top = top;
      line.height = height;
      // Splits the spare height evenly above and below: height 24 with ascent 16 and descent 4
      // puts the baseline 2 + 16 = 18 px under the top. If the height is smaller than ascent plus
      // descent, the share is negative and the glyphs reach past the line.
      line.baseline = top + (height - (ascent + descent)) / 2 + ascent;
      top += height;
      lines_.push_back(std::move(line));
    }
  }
}

}  // namespace qm_engine::text
