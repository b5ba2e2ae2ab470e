/*
 * Turns text specs into shaped layouts and answers measurements. Fonts come first: a system loads
 * its faces, records the global font generation and reloads when that number has moved on.
 * Attributes resolve to a primary face, and characters it lacks go through a cached fallback
 * search. build_layout makes runs from a spec, and line balancing, height fitting and measuring
 * work by shaping such layouts again at other widths or sizes. Built-in fonts and syncing must
 * come before a layout is built, because weights are matched against the faces loaded at that
 * time.
 */
#include "qm/engine/text/text_system.hpp"

#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"
#include "text/builtin_fonts.hpp"
#include "text/serif_fallback.hpp"
#include "text/system_impl.hpp"
#include "text/text_ops.hpp"
#include "text/weight_steps.hpp"

namespace qm_engine::text {

namespace utf8 = qm_core::text::utf8;

namespace {

// Shared by the whole process; each system compares its own copy against it in sync_fonts.
std::atomic<std::uint64_t> g_font_generation{0};

std::string system_locale() {
  char tag[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode err = U_ZERO_ERROR;
  uloc_toLanguageTag(uloc_getDefault(), tag, sizeof tag, false, &err);
  return U_SUCCESS(err) ? std::string(tag) : std::string("en-US");
}

// NaN is tested first because std::clamp would pass it through.
float clamp_line_height(float lh) { return std::isnan(lh) ? 1.0f : std::clamp(lh, 0.5f, 4.0f); }

RunAttrs attrs_of(TextSystem& system, const std::optional<std::string>& font, std::uint16_t weight,
                  bool italic, float letter_spacing) {
  RunAttrs a;
  if (!font || font->empty())
    a.kind = FamilyKind::SansSerif;
  else if (*font == "mono" || *font == "monospace")
    a.kind = FamilyKind::Monospace;
  else if (*font == "serif")
    a.kind = FamilyKind::Serif;
  else {
    a.kind = FamilyKind::Named;
    a.family = *font;
  }
  // The weight is first matched to one the family has, then held to 100–900, so a face outside
  // that range is still asked for within it.
  a.weight = std::clamp<std::uint16_t>(nearest_weight(system, font, weight), 100, 900);
  a.italic = italic;
  a.letter_spacing = letter_spacing;
  return a;
}

RunAttrs default_attrs(TextSystem& system, const TextSpec& spec) {
  return attrs_of(system, spec.font, spec.weight, spec.italic, spec.letter_spacing);
}

RunAttrs span_attrs(TextSystem& system, const TextSpec& spec, const SpanSpec& span, float lh_mult) {
  // The span's own values win and the spec fills the gaps. A span size that is zero, negative or
  // NaN counts as not given, so the run sets no size or line height of its own.
  const std::optional<std::string>& font = span.font ? span.font : spec.font;
  RunAttrs a =
      attrs_of(system, font, span.weight.value_or(spec.weight), span.italic.value_or(spec.italic),
               span.letter_spacing.value_or(spec.letter_spacing));
  a.color = span.color;
  if (span.size && *span.size > 0) {
    a.font_size = *span.size;
    a.line_height = *span.size * lh_mult;
  }
  return a;
}

}  // namespace

std::uint64_t font_generation() { return g_font_generation.load(); }
void bump_font_generation() { g_font_generation.fetch_add(1); }

TextSystem::TextSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextSystem::TextSystem(TextSystem&&) noexcept = default;
TextSystem& TextSystem::operator=(TextSystem&&) noexcept = default;
TextSystem::~TextSystem() = default;

TextSystem new_font_system() {
  auto impl = std::make_unique<TextSystem::Impl>();
  impl->db.load_system_fonts();
  impl->locale = system_locale();
  impl->fallback = font_packs::build_fallback(impl->locale);
  // Read before the fonts are loaded: a bump that arrives during the load then leaves the numbers
  // unequal, and the next sync_fonts reloads.
  impl->font_generation = font_generation();
  reload_fonts(*impl);
  return TextSystem(std::move(impl));
}

// Adds the built-in faces once per system, and only when the spec or one of its spans names such a
// family. It has to run before attributes are made, since nearest_weight searches the database.
void ensure_builtin_fonts(TextSystem& system, const TextSpec& spec) {
  TextSystem::Impl& sys = system.impl();
  if (sys.builtin_fonts_loaded) return;
  bool named = spec.font && is_builtin_family(*spec.font);
  for (const SpanSpec& s : spec.spans) named = named || (s.font && is_builtin_family(*s.font));
  if (!named) return;
  add_builtin_fonts(sys.db);
  sys.builtin_fonts_loaded = true;
}

void sync_fonts(TextSystem& system) {
  TextSystem::Impl& sys = system.impl();
  const std::uint64_t g = font_generation();
  if (g == sys.font_generation) return;
  // Stored before the reload for the same reason as in new_font_system: a later bump must not be
  // marked as seen.
  sys.font_generation = g;
  reload_fonts(sys);
}

std::uint16_t nearest_weight(TextSystem& system, const std::optional<std::string>& family,
                             std::uint16_t weight) {
  // Generic names are not matched against faces, so their weight goes back unchanged, as it does
  // when no face bears the family's name.
  if (!family || family->empty() || *family == "mono" || *family == "serif" ||
      *family == "monospace")
    return weight;
  // The first face of the family starts the search; every later one is offered to it.
  std::optional<WeightBest> best;
  for (const auto& [id, r] : system.impl().db.faces()) {
    if (best)
      best = closest_weight(r, *family, weight, *best);
    else if (face_named(r, *family))
      best = WeightBest{weight_distance(r.weight, weight), r.weight};
  }
  return best ? best->weight : weight;
}

// Falls from the wanted family to the sans-serif one, then to the first face in the database. A
// result of 0 means there is no face at all, which face_for relies on.
FaceId primary_face(TextSystem::Impl& sys, const RunAttrs& attrs) {
  std::string family;
  switch (attrs.kind) {
    case FamilyKind::Named:
      family = attrs.family;
      break;
    case FamilyKind::SansSerif:
      family = sys.db.generic_family(Generic::SansSerif);
      break;
    case FamilyKind::Serif:
      family = sys.db.generic_family(Generic::Serif);
      break;
    case FamilyKind::Monospace:
      family = sys.db.generic_family(Generic::Monospace);
      break;
    case FamilyKind::Cursive:
      family = sys.db.generic_family(Generic::Cursive);
      break;
    case FamilyKind::Fantasy:
      family = sys.db.generic_family(Generic::Fantasy);
      break;
  }
  if (auto f = sys.db.select(family, attrs.weight, attrs.italic)) return *f;
  if (auto f = sys.db.select(sys.db.generic_family(Generic::SansSerif), attrs.weight, attrs.italic))
    return *f;
  return sys.db.faces().empty() ? 0 : sys.db.faces().begin()->first;
}

FaceId face_for(TextSystem::Impl& sys, const RunAttrs& attrs, char32_t c) {
  const FaceId primary = primary_face(sys, attrs);
  // Control characters stay with the primary face, so a newline or tab does not start a fallback
  // search.
  if (primary == 0 || c < 0x20 || sys.db.has_glyph(primary, c)) return primary;
  const auto key = std::make_pair(primary, c);
  if (auto it = sys.fallback_faces.find(key); it != sys.fallback_faces.end()) return it->second;
  // Stays the primary face when nothing has the glyph. That outcome is cached as well, so a
  // character no font covers is searched for once per primary face.
  FaceId found = primary;
  UErrorCode err = U_ZERO_ERROR;
  const int script = uscript_getScript(static_cast<UChar32>(c), &err);
  auto list_it = sys.script_lists.find(script);
  // The family list is built once per script and kept, because asking for it depends only on the
  // script and the system's locale.
  if (list_it == sys.script_lists.end())
    list_it =
        sys.script_lists.emplace(script, sys.fallback.script_families(script, sys.locale)).first;
  // A family counts only if a face can be selected and that face has the character; otherwise
  // `found` is left alone and the search goes on.
  const auto try_family = [&](const std::string& family) {
    const auto f = sys.db.select(family, attrs.weight, attrs.italic);
    if (f && sys.db.has_glyph(*f, c)) {
      found = *f;
      return true;
    }
    return false;
  };
  // Order matters: the script's own families come first, then the common ones, and the platform is
  // asked only when both fail.
  bool done = false;
  for (const std::string& family : list_it->second)
    if ((done = try_family(family))) break;
  if (!done)
    for (const std::string& family : sys.fallback.common_families())
      if ((done = try_family(family))) break;
  if (!done)
    if (auto family = sys.db.platform_family_for(c)) try_family(*family);
  sys.fallback_faces.emplace(key, found);
  return found;
}

BuiltLayout build_layout(TextSystem& system, const TextSpec& spec) {
  TextSystem::Impl& sys = system.impl();
  // NaN is replaced before the max, whose result would otherwise depend on argument order. Sizes
  // below 1 are raised to 1.
  const float size = std::max(std::isnan(spec.size) ? 1.0f : spec.size, 1.0f);
  const float lh_mult = clamp_line_height(spec.line_height);
  BuiltLayout built{TextLayout(size, size * lh_mult), size * lh_mult, {}};
  TextLayout& layout = built.layout;
  if (!spec.auto_width) {
    // Widths are whole pixels, rounded up: 199.2 becomes 200, and NaN or anything below 1 becomes
    // 1. measure_text repeats this formula and must stay in step with it.
    const float w = std::ceil(std::max(std::isnan(spec.width) ? 1.0f : spec.width, 1.0f));
    layout.set_width(std::max(w, 0.0f));
  }
  layout.set_align(spec.align);
  const RunAttrs base = default_attrs(system, spec);
  const SerifFallbackPlan plan = plan_serif_fallback(spec, sys.serif_pack_families);
  if (!spec.spans.empty()) {
    std::string text;
    std::vector<TextRunSpan> runs;
    for (const SpanSpec& span : spec.spans) {
      // Run offsets count bytes in the joined text, so the length before appending is where this
      // span begins.
      const std::size_t at = text.size();
      text += span.text;
      RunAttrs a = span_attrs(system, spec, span, lh_mult);
      // Word spacing is carried by the runs of spaces: with letter spacing 1 and word spacing 4, a
      // space gets 5 and other text keeps its own.
      if (spec.word_spacing != 0) {
        for (TextRunSpan& r :
             split_word_spacing(span.text, at, a, spec.letter_spacing + spec.word_spacing))
          runs.push_back(std::move(r));
      } else if (!span.text.empty()) {
        runs.push_back({at, text.size(), std::move(a)});
      }
    }
    // Applied to the joined text, since the run offsets refer to all spans together.
    runs = apply_serif_fallback(plan, text, std::move(runs));
    layout.set_rich(std::move(text), std::move(runs));
  } else if (spec.word_spacing != 0) {
    auto runs = split_word_spacing(spec.text, 0, base, spec.letter_spacing + spec.word_spacing);
    runs = apply_serif_fallback(plan, spec.text, std::move(runs));
    layout.set_rich(spec.text, std::move(runs));
  } else if (plan.active) {
    std::vector<TextRunSpan> runs{{0, spec.text.size(), base}};
    runs = apply_serif_fallback(plan, spec.text, std::move(runs));
    layout.set_rich(spec.text, std::move(runs));
  } else {
    layout.set_plain(spec.text, base);
  }
  layout.shape(system);
  // The first shaping has no width and finds the widest line; the second gives alignment a box to
  // work in. A widest line of 99.3 sets the width to 100 + 1 = 101, which leaves room so that it
  // does not wrap.
  if (spec.auto_width) {
    float widest = 1;
    for (const LayoutLine& l : layout.lines()) widest = std::max(widest, l.width);
    layout.set_width(std::ceil(widest) + 1);
    layout.shape(system);
  }
  return built;
}

// Evens out wrapped lines by searching for a narrow width that keeps the line count, then fixing
// the breaks found there as newlines in the original box. It works on a layout already shaped by
// build_layout, and leaves alone text with spans, word spacing, its own newlines or an automatic
// width.
void balance_lines(TextSystem& system, const TextSpec& spec, BuiltLayout& built) {
  if (spec.auto_width || !spec.spans.empty() || spec.word_spacing != 0 ||
      spec.text.find('\n') != std::string::npos)
    return;
  TextLayout& layout = built.layout;
  const std::size_t n = layout.lines().size();
  if (n < 2 || n > 4) return;
  const float box = std::ceil(std::max(std::isnan(spec.width) ? 1.0f : spec.width, 1.0f));
  float widest = 1;
  for (const LayoutLine& l : layout.lines()) widest = std::max(widest, l.width);
  // The search runs between the box and the widest line divided by the line count. With box 400,
  // widest 380 and two lines, it starts at 190 to 400, and six halvings narrow that to about 3.3
  // pixels.
  float hi = box, lo = widest / static_cast<float>(n);
  for (int i = 0; i < 6; ++i) {
    const float mid = (hi + lo) / 2;
    layout.set_width(std::max(mid, 0.0f));
    layout.shape(system);
    // hi holds a width known to need no more than n lines, so it is hi, not mid, that is used
    // after the loop.
    if (layout.lines().size() <= n)
      hi = mid;
    else
      lo = mid;
  }
  layout.set_width(std::max(std::ceil(hi), 0.0f));
  layout.shape(system);
  // Noted before newlines go in, because each line then becomes a paragraph of its own and may
  // resolve to another direction.
  const bool first_rtl = !layout.lines().empty() && layout.lines().front().rtl;
  std::optional<std::string> balanced;
  std::vector<bool> flags;
  if (layout.lines().size() == n) {
    const std::string& text = spec.text;
    std::vector<std::size_t> starts;
    for (const LayoutLine& l : layout.lines()) starts.push_back(l.start);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t a = starts[i], b = i + 1 < n ? starts[i + 1] : text.size();
      std::string line = text.substr(a, b - a);
      // The newline takes the place of the white space at the break; left in, it would add to the
      // line's end.
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
      if (i > 0) out += '\n';
      out += line;
      bool inside = false;
      // True when the break fell inside a word, with no white space before the line's first
      // character. The first line is false, so the flags match the lines one to one.
      if (i > 0 && a > 0) inside = !utf8::is_white_space(char_before(text, a));
      flags.push_back(inside);
    }
    balanced = std::move(out);
  }
  // Back to the real box: the newlines now hold the breaks, and alignment must use the full width.
  layout.set_width(box);
  if (balanced) {
    const RunAttrs base = layout.runs().empty() ? RunAttrs{} : layout.runs().front().attrs;
    std::string before = layout.text();
    layout.set_plain(*balanced, base);
    layout.shape(system);
    bool same = true;
    for (const LayoutLine& l : layout.lines()) same = same && l.rtl == first_rtl;
    // If a line changed direction, the unbalanced text returns and no flags are reported.
    if (!same) {
      layout.set_plain(std::move(before), base);
      flags.clear();
    }
    built.split_flags = std::move(flags);
  }
  // Shapes whichever text and width were settled on; without it the lines would still be those of
  // an earlier attempt.
  layout.shape(system);
}

namespace {

bool breaks_no_word(const TextLayout& layout) {
  const std::string& text = layout.text();
  const auto& lines = layout.lines();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::size_t at = lines[i + 1].start;
    // A new paragraph is a deliberate break, not a broken word, so it is passed over.
    if (lines[i + 1].paragraph != lines[i].paragraph || at >= text.size() || at == 0) continue;
    const char32_t before = char_before(text, at);
    std::size_t q = at;
    const char32_t after = utf8::next(text, q);
    // A break is fine next to white space on either side or after a hyphen, as in "well-" and
    // "known"; between two letters of "known" it is not.
    if (!utf8::is_white_space(before) && !utf8::is_white_space(after) && before != U'-')
      return false;
  }
  return true;
}

}  // namespace

// Shrinks text in steps of 7% until it fits. With line height 60, two lines and a height of 110,
// 120 and 111.6 fail and 0.8649 gives 103.8, which fits. After 24 failures the scale, about 0.175,
// is returned without being tried.
float fit_scale(TextSystem& system, const TextSpec& spec) {
  if (!spec.fit_height || !(*spec.fit_height > 0)) return 1;
  float scale = 1;
  for (int attempt = 0; attempt < 24; ++attempt) {
    // Only sizes shrink; the box width and spacings stay, so each step may wrap differently and
    // needs a full layout.
    const TextSpec scaled = scaled_spec(spec, scale);
    BuiltLayout built = build_layout(system, scaled);
    const auto entries = line_list(built.layout, spec.max_lines);
    float content = built.line_height, widest = 0;
    for (const LineEntry& e : entries) {
      content = std::max(content, e.top + built.line_height);
      widest = std::max(widest, e.width);
    }
    bool fits = content <= *spec.fit_height;
    // With an automatic width the box follows the text, so only height counts. Otherwise a split
    // word or a line over half a pixel too wide also calls for a smaller size.
    if (fits && !spec.auto_width)
      fits = breaks_no_word(built.layout) && widest <= spec.width + 0.5f;
    if (fits) return scale;
    scale *= 0.93f;
  }
  return scale;
}

TextSpec spec_of(const TextMeasureRequest& r, std::optional<float> wrap_width) {
  TextSpec s;
  s.text = r.text;
  s.font = r.font;
  s.letter_spacing = r.letter_spacing;
  s.word_spacing = r.word_spacing;
  s.size = r.size;
  s.line_height = r.line_height;
  s.weight = r.weight;
  s.italic = r.italic;
  s.color = {0, 0, 0, 255};
  s.align = TextAlign::Left;
  s.fill = true;
  s.stroke_align = StrokeAlign::Center;
  s.width = wrap_width.value_or(1);
  // Without a wrap width the layout sizes itself, and the width of 1 set above goes unused.
  s.auto_width = !wrap_width;
  return s;
}

namespace {}  // namespace

// Measures line count and widest line. For wrapped requests the shaped layout is kept, so asking
// again for the same text at another width only wraps it anew instead of building it from the
// spec.
TextMeasure measure_text(TextSystem& system, const TextMeasureRequest& request,
                         std::optional<float> wrap_width) {
  TextSystem::Impl& sys = system.impl();
  const TextSpec spec = spec_of(request, wrap_width);
  ensure_builtin_fonts(system, spec);
  sync_fonts(system);
  const std::uint64_t hash = request_hash(request, true);
  // The kept layout is moved out and the slot emptied. It is filled again only for a wrapped
  // request, so a measurement without a wrap width leaves nothing to reuse.
  auto last = std::move(sys.last_measure);
  sys.last_measure.reset();
  std::optional<TextLayout> layout;
  if (wrap_width && last && last->first == hash) {
    layout = std::move(last->second);
    const float w =
        std::max(std::ceil(std::max(std::isnan(*wrap_width) ? 1.0f : *wrap_width, 1.0f)), 0.0f);
    if (layout->width() != w) layout->set_width(w);
    layout->shape(system);
  } else {
    layout = std::move(build_layout(system, spec).layout);
  }
  TextMeasure out{static_cast<std::uint32_t>(layout->lines().size()), 0};
  const std::string& text = layout->text();
  for (const LayoutLine& line : layout->lines()) {
    bool any = false;
    float right = 0, left = 0;
    for (const LayoutGlyph& g : line.glyphs) {
      // Blank glyphs are ignored, so trailing spaces do not widen the result.
      if (is_blank(std::string_view(text).substr(g.start, g.end - g.start))) continue;
      right = any ? std::max(right, g.x + g.advance) : g.x + g.advance;
      left = any ? std::min(left, g.x) : g.x;
      any = true;
    }
    if (!any) continue;
    // Left-to-right lines count from x 0, while right-to-left ones sit against the far edge:
    // glyphs from 220 to 300 in a box of 300 measure 80, not 300.
    out.width = std::max(out.width, line.rtl ? right - left : right);
  }
  if (wrap_width) sys.last_measure.emplace(hash, std::move(*layout));
  // Empty text still takes up one line.
  out.lines = std::max<std::uint32_t>(out.lines, 1);
  return out;
}

// Hashes the spec field by field. Strings and lists are preceded by their length and optionals by
// a presence byte, so spans "ab", "c" and "a", "bc" differ. A new TextSpec field that changes the
// result must be added here, or specs that differ only in it would share a hash.
std::uint64_t content_hash(const TextSpec& s) {
  qm_core::text::SipHash13 h;
  // Hashes a value's raw memory, so it must only be given types without padding; that is why
  // colours and the radial gradient are copied into arrays first.
  const auto bytes = [&](const auto& v) {
    h.write(reinterpret_cast<const unsigned char*>(&v), sizeof v);
  };
  const auto str = [&](const std::string& v) {
    bytes(std::uint64_t{v.size()});
    h.write(v);
  };
  const auto opt_str = [&](const std::optional<std::string>& v) {
    bytes(std::uint8_t{v.has_value()});
    if (v) str(*v);
  };
  const auto color = [&](const Rgba& c) { bytes(std::array<std::uint8_t, 4>{c.r, c.g, c.b, c.a}); };
  str(s.text);
  bytes(s.size);
  bytes(s.weight);
  color(s.color);
  bytes(static_cast<std::uint8_t>(s.align));
  bytes(s.width);
  opt_str(s.font);
  bytes(std::uint8_t{s.italic});
  bytes(s.letter_spacing);
  bytes(s.word_spacing);
  bytes(std::uint64_t{s.spans.size()});
  for (const SpanSpec& sp : s.spans) {
    str(sp.text);
    bytes(std::uint8_t{sp.color.has_value()});
    if (sp.color) color(*sp.color);
    bytes(std::uint8_t{sp.weight.has_value()});
    if (sp.weight) bytes(*sp.weight);
    bytes(std::uint8_t{sp.italic.has_value()});
    if (sp.italic) bytes(std::uint8_t{*sp.italic});
    opt_str(sp.font);
    bytes(std::uint8_t{sp.size.has_value()});
    if (sp.size) bytes(*sp.size);
    bytes(std::uint8_t{sp.letter_spacing.has_value()});
    if (sp.letter_spacing) bytes(*sp.letter_spacing);
  }
  bytes(s.line_height);
  bytes(std::uint8_t{s.unit.has_value()});
  if (s.unit) bytes(static_cast<std::uint8_t>(*s.unit));
  bytes(std::uint8_t{s.glyph_boxes});
  bytes(std::uint8_t{s.stroke.has_value()});
  if (s.stroke) {
    color(s.stroke->color);
    bytes(s.stroke->width);
    // The alignment counts only together with a stroke; without one, specs that differ in it hash
    // the same.
    bytes(static_cast<std::uint8_t>(s.stroke_align));
  }
  bytes(std::uint8_t{s.fill});
  bytes(std::uint8_t{s.max_lines.has_value()});
  if (s.max_lines) bytes(*s.max_lines);
  bytes(std::uint8_t{s.auto_width});
  bytes(std::uint8_t{s.fit_height.has_value()});
  if (s.fit_height) bytes(*s.fit_height);
  bytes(std::uint8_t{s.paint.has_value()});
  if (s.paint) {
    bytes(std::uint64_t{s.paint->outlines.size()});
    for (const TextOutline& o : s.paint->outlines) {
      color(o.color);
      bytes(o.width);
    }
    bytes(std::uint8_t{s.paint->gradient.has_value()});
    if (const auto& g = s.paint->gradient) {
      bytes(std::uint64_t{g->stops.size()});
      for (const ColorStop& st : g->stops) {
        bytes(st.position);
        color(st.color);
      }
      bytes(g->angle);
      bytes(std::uint8_t{g->radial.has_value()});
      if (g->radial)
        bytes(std::array<float, 4>{g->radial->center_x, g->radial->center_y, g->radial->reach_x,
                                   g->radial->reach_y});
    }
    bytes(std::uint8_t{s.paint->extrude.has_value()});
    if (const auto& e = s.paint->extrude) {
      color(e->color);
      color(e->end_color);
      bytes(e->depth);
      bytes(e->angle);
    }
  }
  bytes(std::uint8_t{s.box.has_value()});
  if (s.box) {
    color(s.box->color);
    bytes(s.box->padding);
    bytes(s.box->radius);
    bytes(s.box->corner_radii);
    bytes(std::uint8_t{s.box->per_line});
  }
  return h.finish();
}

}  // namespace qm_engine::text
