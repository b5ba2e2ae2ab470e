/*
 * Describes the types that style text and turns typed text into the letters that are shown. The
 * case code first settles which case applies, then decodes the UTF-8, maps it character by
 * character and encodes it again; bytes that are not valid UTF-8 pass through unchanged. Title
 * case carries a word-start flag along the text, and for styled runs that flag passes from run to
 * run, so a word split between two styles gets one capital. The stored text is not altered: the
 * results are new strings.
 */
#include "qm/core/model/clip/text.hpp"

#include <cstddef>

#include "model/clip/unicode_case.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::clip {

const rec::EnumDesc& describe(const TextBackgroundMode*) {
  static constexpr rec::EnumValue values[] = {
      {"box", "The layer's box."},
      {"block", "One block hugging the text."},
      {"lines", "Each line on its own (inline highlight)."},
  };
  static constexpr auto desc = rec::enum_desc<TextBackgroundMode>(
      "TextBackgroundMode", values, "What a text background covers.",
      "qm_core::model::clip::TextBackgroundMode");
  return desc;
}

const rec::RecordDesc& describe(const TextBackground*) {
  using T = TextBackground;
  // The side and corner lists replace the simple values rather than add to them, and both run
  // clockwise, from the top and from the top left. A pad_x of 20 with a pad_y of 10 is the same as
  // pad_sides of 10, 20, 10, 20.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::required, "`#RRGGBB` or `#RRGGBBAA`."),
      rec::field<&T::mode>("mode", rec::defaulted,
                           "The whole box, one block round the text, or each line (a highlight)."),
      rec::field<&T::pad_x>("pad_x", rec::defaulted,
                            "Space left and right of the text, px at 1080p."),
      rec::field<&T::pad_y>("pad_y", rec::defaulted, "Space above and below, px at 1080p."),
      rec::field<&T::pad_sides>(
          "pad_sides", rec::optional_defaulted,
          "Each side on its own, in place of `pad_x` and `pad_y`: top, right, "
          "bottom, left, px\nat 1080p.",
          rec::skip_none),
      rec::field<&T::radius>("radius", rec::defaulted, "Rounded corners, px at 1080p."),
      rec::field<&T::corners>("corners", rec::optional_defaulted,
                              "Each corner on its own, in place of `radius`: top left, top right, "
                              "bottom right,\nbottom left, px at 1080p.",
                              rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"TextBackground", fields, "A background behind text.",
                                        "qm_core::model::clip::TextBackground"};
  return desc;
}

const rec::RecordDesc& describe(const TextGradient*) {
  using T = TextGradient;
  // Unlike the shape gradient there is no from and to pair, so the stops are required. Kind is
  // left out when it equals the text "linear", which has to match the spelling of that row in the
  // GradientKind table. Center and size are measured against the words, not the layer box.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::stops>("stops", rec::required, "At least two colours, in order."),
      rec::field<&T::angle>("angle", rec::defaulted,
                            "Direction in degrees: 0 runs left to right, 90 top to bottom."),
      rec::field<&T::kind>("kind", rec::defaulted, "Linear or radial.",
                           rec::skip_eq_text("linear")),
      rec::field<&T::center>(
          "center", rec::optional_defaulted,
          "Middle of a radial gradient, 0–1 across and down the words (default the middle).",
          rec::skip_none),
      rec::field<&T::size>("size", rec::optional_defaulted,
                           "Reach of a radial gradient to its last stop, as a share of the words' "
                           "width and\nheight (default 0.5 each).",
                           rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"TextGradient", fields, "A gradient across the letters.",
                                        "qm_core::model::clip::TextGradient"};
  return desc;
}

const rec::RecordDesc& describe(const TextOutline*) {
  using T = TextOutline;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::required, "`#RRGGBB` or `#RRGGBBAA`."),
      rec::field<&T::width>("width", rec::required, "Width in canvas pixels at 1080p."),
  };
  static constexpr rec::RecordDesc desc{"TextOutline", fields,
                                        "One outline in a stack, drawn outside the letters.",
                                        "qm_core::model::clip::TextOutline"};
  return desc;
}

const rec::RecordDesc& describe(const TextExtrude*) {
  using T = TextExtrude;
  // Length and angle give the offset of the far end: 10 px at 45 degrees ends about 7 px right and
  // 7 px down. An unset end colour follows the near one, so changing `color` recolours the whole
  // block.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::required, "Colour next to the letters."),
      rec::field<&T::end_color>("end_color", rec::optional_defaulted,
                                "Colour at the far end (default: the same).", rec::skip_none),
      rec::field<&T::length>("length", rec::required, "Length in canvas pixels at 1080p."),
      rec::field<&T::angle>("angle", rec::defaulted, "Direction in degrees: 0 right, 90 down."),
  };
  static constexpr rec::RecordDesc desc{"TextExtrude", fields, "A solid block shadow.",
                                        "qm_core::model::clip::TextExtrude"};
  return desc;
}

const rec::RecordDesc& describe(const TextPaint*) {
  using T = TextPaint;
  // The three parts are independent, and each is left out when it is not set, so a paint with none
  // of them writes no fields.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::gradient>("gradient", rec::optional_defaulted,
                               "A gradient instead of the flat colour.", rec::skip_none),
      rec::field<&T::outlines>("outlines", rec::defaulted,
                               "Outlines around the letters, inner first.", rec::skip_empty),
      rec::field<&T::extrude>("extrude", rec::optional_defaulted,
                              "A block shadow under everything.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"TextPaint", fields,
                                        "How text is painted. Drawn once with the letters and "
                                        "cached, so it costs nothing per\nframe.",
                                        "qm_core::model::clip::TextPaint"};
  return desc;
}

// Say the biggest row spans 400 to 900 px and a small row is 100 px wide. Left puts the small row
// at 400–500, right at 800–900, center at 600–700, and before at 300–400, outside the big row.
const rec::EnumDesc& describe(const RowAlign*) {
  static constexpr rec::EnumValue values[] = {
      {"center", "Centred on it (as laid out)."},
      {"left", "Left edges together."},
      {"right", "Right edges together."},
      {"before", "To its left: this row's right edge at the big row's left edge."},
  };
  static constexpr auto desc = rec::enum_desc<RowAlign>(
      "RowAlign", values, "Which edge of the biggest row a row lines up with.",
      "qm_core::model::clip::RowAlign");
  return desc;
}

// The value names the end where the blur is strongest, not the sharp one.
const rec::EnumDesc& describe(const RowEdge*) {
  static constexpr rec::EnumValue values[] = {
      {"all", "The whole row, evenly."},
      {"left", "Sharp at its right end, most blurred at its left edge."},
      {"right", "Sharp at its left end, most blurred at its right edge."},
  };
  static constexpr auto desc =
      rec::enum_desc<RowEdge>("RowEdge", values, "Which end of a row its blur grows towards.",
                              "qm_core::model::clip::RowEdge");
  return desc;
}

const rec::RecordDesc& describe(const TextRow*) {
  using T = TextRow;
  // Offsets, turn and blur are dropped at 0, where they do nothing. Opacity must not simply copy
  // that rule: 0 there is a real setting, a hidden row, and dropping it would bring back the
  // default instead.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::align>("align", rec::defaulted,
                            "Which edge of the biggest row it lines up with."),
      rec::field<&T::x>("x", rec::defaulted, "Moved right, px at 1080p.", rec::skip_zero),
      rec::field<&T::y>("y", rec::defaulted,
                        "Moved down, px at 1080p (negative tucks it up into the row above).",
                        rec::skip_zero),
      rec::field<&T::rotation>("rotation", rec::defaulted,
                               "Turned about its own middle, degrees (positive: clockwise).",
                               rec::skip_zero),
      rec::field<&T::blur>("blur", rec::defaulted, "Blur at its most blurred end, px at 1080p.",
                           rec::skip_zero),
      rec::field<&T::blur_edge>(
          "blur_edge", rec::defaulted,
          "Which end the blur grows towards (an edge blur), or the whole row."),
      rec::field<&T::opacity>("opacity", rec::defaulted, "Its opacity, 0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "TextRow", fields,
      "One row of a text placed against its biggest row. The block as a whole stays centred\nwhere "
      "the text was.",
      "qm_core::model::clip::TextRow"};
  return desc;
}

const rec::RecordDesc& describe(const TextSpan*) {
  using T = TextSpan;
  // For the style fields, unset means "follow the clip", so a run changes with its clip until it
  // gets a value of its own. That makes unset and false different for italic: false keeps a run
  // upright inside an italic clip.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The text of this run."),
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Colour `#RRGGBB` (default: the clip's colour).", rec::skip_none),
      rec::field<&T::weight>("weight", rec::optional_defaulted,
                             "Weight 100–900 (default: the clip's weight).", rec::skip_none),
      rec::field<&T::italic>("italic", rec::optional_defaulted,
                             "Italic (default: the clip's style).", rec::skip_none),
      rec::field<&T::font>("font", rec::optional_defaulted,
                           "Font family (default: the clip's font).", rec::skip_none),
      rec::field<&T::size>(
          "size", rec::optional_defaulted,
          "Size in px at 1080p (default: the clip's size) — mixed sizes and stacked rows.",
          rec::skip_none),
      rec::field<&T::tracking>("tracking", rec::optional_defaulted,
                               "Letter spacing in em (default: the clip's `tracking`).",
                               rec::skip_none),
      rec::field<&T::row>(
          "row", rec::optional_defaulted,
          "Where the row this run starts sits against the text's biggest row, with "
          "its own\nturn and edge blur (composed captions: a small row tucked on the "
          "big word's edge).\nNeeds a word animator; the words stay plain text.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "TextSpan", fields,
      "A run of text with its own style inside a text clip (\"Steal what *already*\").",
      "qm_core::model::clip::TextSpan"};
  return desc;
}

const rec::EnumDesc& describe(const TextAlign*) {
  static constexpr rec::EnumValue values[] = {
      {"left", "Left aligned."},
      {"center", "Centred."},
      {"right", "Right aligned."},
  };
  static constexpr auto desc = rec::enum_desc<TextAlign>(
      "TextAlign", values, "Text alignment within a text clip.", "qm_core::model::clip::TextAlign");
  return desc;
}

const rec::EnumDesc& describe(const TextCase*) {
  static constexpr rec::EnumValue values[] = {
      {"upper", "ALL CAPITALS."},
      {"lower", "all small letters."},
      {"title", "The First Letter Of Each Word In Capitals (the rest as typed)."},
  };
  static constexpr auto desc = rec::enum_desc<TextCase>(
      "TextCase", values,
      "How a text clip's letters are shown; the words themselves keep their case.",
      "qm_core::model::clip::TextCase");
  return desc;
}

// Only fit changes the font size; fixed keeps both the size and the box, and hug changes the box
// instead.
const rec::EnumDesc& describe(const TextSizing*) {
  static constexpr rec::EnumValue values[] = {
      {"fixed", "Wraps inside the box at its size."},
      {"hug", "The box hugs the text: no wrapping, as wide as the line."},
      {"fit", "Shrinks the font until the text fits the box."},
  };
  static constexpr auto desc = rec::enum_desc<TextSizing>(
      "TextSizing", values, "How text fits its box.", "qm_core::model::clip::TextSizing");
  return desc;
}

const rec::EnumDesc& describe(const TextVAlign*) {
  static constexpr rec::EnumValue values[] = {
      {"top", "Top edge."},
      {"middle", "Centred."},
      {"bottom", "Bottom edge."},
  };
  static constexpr auto desc =
      rec::enum_desc<TextVAlign>("TextVAlign", values, "Where text sits in its box vertically.",
                                 "qm_core::model::clip::TextVAlign");
  return desc;
}

// ---- letter case ----

namespace {

// Decodes one UTF-8 sequence at `i`. A byte that starts no well-formed sequence comes back as
// itself with `raw` set, so that it is copied through untouched.
char32_t next_char(std::string_view s, std::size_t& i, bool& raw) {
  // The index must be inside the string on entry, as the byte there is read at once.
  raw = qm_core::text::utf8::sequence_length(s, i) == 0;
  // The cast to unsigned char matters where char is signed: byte 0xE9 would otherwise widen to
  // 0xFFFFFFE9. Moving on by a single byte lets decoding pick up again at the very next one.
  if (raw) return static_cast<unsigned char>(s[i++]);
  return qm_core::text::utf8::next(s, i);
}

// Two lists of equal length that share an index. A raw entry holds a bare byte value, so 0xE9
// would look like the letter é; check `raw` before asking anything about the character.
struct Decoded {
  std::u32string chars;
  std::vector<bool> raw;  // a malformed byte, copied as it stands
};

Decoded decode(std::string_view s) {
  Decoded d;
  // The byte count is an upper limit, since a character takes at least one byte.
  d.chars.reserve(s.size());
  // The loop header has no step of its own; next_char moves the index forward on each pass.
  for (std::size_t i = 0; i < s.size();) {
    bool raw = false;
    d.chars.push_back(next_char(s, i, raw));
    d.raw.push_back(raw);
  }
  return d;
}

// Takes a string because one character can map to several, as ß becomes SS in Unicode's full
// upper-case mapping.
void emit(std::string& out, const std::u32string& mapped) {
  for (char32_t c : mapped) qm_core::text::utf8::append(out, c);
}

constexpr char32_t capital_sigma = 0x03A3;
// Greek writes small sigma differently at the end of a word: ς there, σ elsewhere. This is the one
// lower-case choice made here that depends on the neighbouring letters.
constexpr char32_t final_sigma = 0x03C2;

// Capital sigma ends a word when a cased letter comes before it and none after it
// (case-ignorable characters between are passed over).
bool ends_word(const Decoded& d, std::size_t at) {
  // Stays false when nothing but ignorable characters comes before, so a sigma standing alone is
  // not treated as a word ending. In ΟΔΟΣ the Ο before it is cased and nothing follows, so the
  // answer is true and the word becomes οδος.
  bool before = false;
  // Testing before decreasing keeps the unsigned index from wrapping: the body first sees the
  // character just before `at`, and does not run at all when `at` is 0.
  for (std::size_t k = at; k-- > 0;) {
    // A malformed byte ends the search like a word boundary, because its value says nothing about
    // letters.
    if (d.raw[k]) break;
    if (unicode::is_case_ignorable(d.chars[k])) continue;
    before = unicode::is_cased(d.chars[k]);
    break;
  }
  if (!before) return false;
  for (std::size_t k = at + 1; k < d.chars.size(); ++k) {
    if (d.raw[k]) break;
    if (unicode::is_case_ignorable(d.chars[k])) continue;
    // The first character that is not ignorable decides, and the search goes no further.
    return !unicode::is_cased(d.chars[k]);
  }
  // Reached at the end of the text or at a malformed byte, both of which count as the end of the
  // word.
  return true;
}

bool ends_in_white_space(std::string_view s) {
  // The string must not be empty, or the subtraction would wrap. From the last byte the index
  // steps back over at most three continuation bytes, enough for the longest UTF-8 sequence of
  // four.
  std::size_t i = s.size() - 1;
  while (i > 0 && s.size() - i < 4 && qm_core::text::utf8::is_continuation(s[i])) --i;
  std::size_t at = i;
  bool raw = false;
  const char32_t c = next_char(s, at, raw);
  // The sequence found has to end exactly at the end of the string. For a space followed by a
  // stray byte 0x80, the step back lands on the space, but decoding stops one byte short, so the
  // answer is false.
  return !raw && at == s.size() && unicode::is_white_space(c);
}

}  // namespace

// An explicit case beats the caps flag: lower with caps set still gives lower. An empty result
// means the text is shown as typed, which is not the same as any of the three cases.
std::optional<TextCase> resolve_case(std::optional<TextCase> text_case, bool caps) {
  if (text_case) return text_case;
  if (caps) return TextCase::upper;
  return std::nullopt;
}

// The flag goes in and out: on entry it says whether the text begins a word, on return whether a
// following text would. Only title case reads or changes it; upper and lower leave it as it was.
std::string apply_case(std::string_view text, TextCase c, bool& word_start) {
  const Decoded d = decode(text);
  std::string out;
  // Only a first guess at the size, as a mapped character may need more bytes than the original.
  out.reserve(text.size());
  std::u32string mapped;
  for (std::size_t k = 0; k < d.chars.size(); ++k) {
    const char32_t ch = d.chars[k];
    if (d.raw[k]) {
      // Written straight out as one byte. Sent through emit, 0xE9 would be encoded as a character
      // and come out as two bytes.
      out.push_back(static_cast<char>(ch));
      // A malformed byte counts as part of a word, so the letter after it gets no capital.
      if (c == TextCase::title) word_start = false;
      continue;
    }
    mapped.clear();
    switch (c) {
      case TextCase::upper:
        unicode::append_upper(mapped, ch);
        break;
      case TextCase::lower:
        // The sigma test comes before the general mapping, which handles one character at a time
        // and cannot see where the word ends.
        if (ch == capital_sigma && ends_word(d, k))
          mapped.push_back(final_sigma);
        else
          unicode::append_lower(mapped, ch);
        break;
      case TextCase::title:
        // Only the character right at a word start is raised and the rest are copied, so
        // "mcDONALD" becomes "McDONALD".
        if (word_start && unicode::is_alphanumeric(ch))
          unicode::append_upper(mapped, ch);
        else
          mapped.push_back(ch);
        // Set after the character has been handled, for the one that follows. Only white space
        // opens a new word, so "well-known don't" becomes "Well-known Don't".
        word_start = unicode::is_white_space(ch);
        break;
    }
    emit(out, mapped);
  }
  return out;
}

std::string apply_case(std::string_view text, TextCase c) {
  // A text on its own starts as if white space came before it, so its first letter can be raised.
  // The final state of the flag is thrown away.
  bool word_start = true;
  return apply_case(text, c, word_start);
}

std::string shown_text(std::string_view text, std::optional<TextCase> text_case, bool caps) {
  const auto c = resolve_case(text_case, caps);
  // With no case to apply, the text is copied byte for byte without being decoded.
  return c ? apply_case(text, *c) : std::string(text);
}

// Gives one string per span, in the same order and even for empty spans, so a caller can match
// result and style by index.
std::vector<std::string> shown_spans(std::span<const TextSpan> spans,
                                     std::optional<TextCase> text_case, bool caps) {
  const auto c = resolve_case(text_case, caps);
  std::vector<std::string> out;
  out.reserve(spans.size());
  bool word_start = true;
  for (const TextSpan& s : spans) {
    // Without a case the word flag is not needed, so the run is copied as typed.
    if (!c) {
      out.push_back(s.text);
      continue;
    }
    // The flag after a run follows what the run shows last; an empty run leaves it alone.
    bool flag = word_start;
    // In title case, "hello wo" and "rld" give "Hello Wo" and "rld", because the first run ends
    // inside a word. "hello " and "world" give "Hello " and "World".
    std::string shown = apply_case(s.text, *c, flag);
    // The check for an empty run also guards the call, which needs at least one byte. It must come
    // before the move below, which takes the string's contents away.
    if (!shown.empty()) word_start = ends_in_white_space(shown);
    out.push_back(std::move(shown));
  }
  return out;
}

}  // namespace qm_core::model::clip
