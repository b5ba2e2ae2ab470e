/*
 * Describes a text clip's content as data: which fields it has, how each is named and whether it
 * must be given. The field table feeds a record description, and a second table gathers the type
 * operations of the text types so that callers can walk them through text_types(). The two shown_
 * methods are the only behaviour here, and they pass the stored words through the case settings
 * without changing them. The tables are constants with static storage, so the references and spans
 * handed out stay valid after the call.
 */
#include "qm/core/model/clip/text_content.hpp"

namespace qm_core::model::clip {

// The clip:: prefix is needed: inside the class a plain shown_text would find this member, which
// takes no arguments, and the call wouldn't compile. Both text_case and caps are passed on, so the
// choice between them is made in the free function and not here.
std::string TextContent::shown_text() const { return clip::shown_text(text, text_case, caps); }

// Uses the same two case settings as shown_text, so plain text and spans are given the same case
// rules.
std::vector<std::string> TextContent::shown_spans() const {
  return clip::shown_spans(spans, text_case, caps);
}

// The pointer only selects the overload for TextContent. It has no name and is never read, so its
// value doesn't matter.
const rec::RecordDesc& describe(const TextContent*) {
  using T = TextContent;
  // Only text, size, weight and color are required, and they are the fields check_text_content
  // looks at. Each string key is the outside name and may differ from the member: text_case is
  // published as `case`, a C++ keyword no member could use. The skip rules hold literal values,
  // such as 1 for fill, "fixed" for sizing and "middle" for valign, so compare them with the
  // members' defaults when either changes. Em values scale with size: at size 80, a tracking of
  // 0.05 is 4 pixels and a word_spacing of 0.2 is 16.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The text."),
      rec::field<&T::size>("size", rec::required, "Font size in canvas pixels at 1080p."),
      rec::field<&T::weight>("weight", rec::required, "Font weight (100–900)."),
      rec::field<&T::color>("color", rec::required, "Text colour, `#RRGGBB`."),
      rec::field<&T::align>("align", rec::defaulted, "Alignment."),
      rec::field<&T::font>(
          "font", rec::optional_defaulted,
          "Font family (a system font such as \"Helvetica Neue\"); default sans serif.",
          rec::skip_none),
      rec::field<&T::italic>("italic", rec::defaulted, "Italic style.", rec::skip_false),
      rec::field<&T::tracking>("tracking", rec::defaulted,
                               "Extra space between letters, in em (0.05 = 5% of the size).",
                               rec::skip_zero),
      rec::field<&T::word_spacing>(
          "word_spacing", rec::defaulted,
          "Extra space between words, in em (0.2 = a fifth of the size more).", rec::skip_zero),
      rec::field<&T::warp>(
          "warp", rec::optional_defaulted,
          "The words bent along a curve: an arc, a wave, a bulge (none: straight).",
          rec::skip_none),
      rec::field<&T::caps>(
          "caps", rec::defaulted,
          "Shown in capitals (the words themselves keep their case). Same as\n`case: "
          "upper`; `case` wins when both are set.",
          rec::skip_false),
      rec::field<&T::text_case>("case", rec::optional_defaulted,
                                "Shown in capitals, small letters or title case (the words "
                                "themselves keep\ntheir case). None: as typed (or capitals when "
                                "`caps` is on).",
                                rec::skip_none),
      rec::field<&T::spans>("spans", rec::defaulted,
                            "Runs with their own colour/weight/italic/font; when set they replace "
                            "`text`\nfor drawing (keep `text` as the plain string).",
                            rec::skip_empty),
      rec::field<&T::animator>("animator", rec::optional_defaulted,
                               "Unit-by-unit entrance (per character, word or line).",
                               rec::skip_none),
      rec::field<&T::effect>("effect", rec::optional_defaulted, "Typewriter, counter or scramble.",
                             rec::skip_none),
      rec::field<&T::line_height>("line_height", rec::optional_defaulted,
                                  "Line height as a multiple of the size (default 1.2).",
                                  rec::skip_none),
      rec::field<&T::shadow>("shadow", rec::optional_defaulted,
                             "Soft shadow or glow behind the text.", rec::skip_none),
      rec::field<&T::box_color>(
          "box_color", rec::optional_defaulted,
          "A box behind the text `#RRGGBB` or `#RRGGBBAA` (lower thirds, "
          "caption bars).\nCaptions have a dark box unless this is \"\" (none).",
          rec::skip_none),
      rec::field<&T::stroke>("stroke", rec::optional_defaulted,
                             "Outline round the letters, `#RRGGBB` or `#RRGGBBAA`.",
                             rec::skip_none),
      rec::field<&T::stroke_width>("stroke_width", rec::defaulted,
                                   "Outline width in canvas pixels at 1080p.", rec::skip_zero),
      rec::field<&T::stroke_style>("stroke_style", rec::defaulted,
                                   "Inside, centred on or outside the letters.",
                                   rec::skip_if(&stroke_style_is_default)),
      rec::field<&T::fill>("fill", rec::defaulted,
                           "Fill the letters; off with a `stroke` draws outlined (hollow) type.",
                           rec::skip_eq(1)),
      rec::field<&T::sizing>("sizing", rec::defaulted,
                             "How the text fits its box: wrap inside it (fixed), the box hugs one "
                             "line of\ntext (hug), or the text shrinks until it fits (fit).",
                             rec::skip_eq_text("fixed")),
      rec::field<&T::max_lines>("max_lines", rec::optional_defaulted,
                                "At most this many lines (the rest is cut).", rec::skip_none),
      rec::field<&T::valign>("valign", rec::defaulted,
                             "Where the text sits in its box, top to bottom.",
                             rec::skip_eq_text("middle")),
      rec::field<&T::background>("background", rec::optional_defaulted,
                                 "A background behind the text (replaces `box_color` when set).",
                                 rec::skip_none),
      rec::field<&T::paint>(
          "paint", rec::optional_defaulted,
          "How the letters are painted: gradient fill, stacked outlines, extrusion.",
          rec::skip_none),
      rec::field<&T::path>(
          "path", rec::optional_defaulted,
          "The letters laid along a path (a circle, an arc, a pen path) instead of a line.",
          rec::skip_none),
  };
  // The published name is ClipContent::Text although the C++ type is TextContent, so renaming the
  // C++ type needn't touch the strings. The record_variant argument marks it as one alternative of
  // a larger variant, as it does for the text effects.
  static constexpr rec::RecordDesc desc{"ClipContent::Text", fields, "A title or caption.",
                                        "qm_core::model::clip::ClipContent::Text",
                                        rec::record_variant};
  return desc;
}

namespace {
// A type shows up in text_types() only if it is listed here, and nothing in this table checks that
// the list is complete. Add a line when a new text type gets a description. The entries are
// constant expressions, so the table needs no set-up at run time and doesn't depend on the order
// in which other globals start.
constexpr const rec::TypeOps* all_types[] = {
    rec::ops<TextBackgroundMode>(),
    rec::ops<TextBackground>(),
    rec::ops<TextGradient>(),
    rec::ops<TextOutline>(),
    rec::ops<TextExtrude>(),
    rec::ops<TextPaint>(),
    rec::ops<RowAlign>(),
    rec::ops<RowEdge>(),
    rec::ops<TextRow>(),
    rec::ops<TextSpan>(),
    rec::ops<TextAlign>(),
    rec::ops<TextCase>(),
    rec::ops<TextSizing>(),
    rec::ops<TextVAlign>(),
    rec::ops<CycleStyle>(),
    rec::ops<text_effect::Typewriter>(),
    rec::ops<text_effect::Retype>(),
    rec::ops<text_effect::Counter>(),
    rec::ops<text_effect::Cycle>(),
    rec::ops<text_effect::Sweep>(),
    rec::ops<text_effect::Scramble>(),
    rec::ops<TextEffect>(),
    rec::ops<TextUnit>(),
    rec::ops<StaggerOrder>(),
    rec::ops<ActiveUnit>(),
    rec::ops<UnitLeave>(),
    rec::ops<TextAnimator>(),
    rec::ops<WarpKind>(),
    rec::ops<TextWarp>(),
    rec::ops<TextPathShape>(),
    rec::ops<TextPathAlign>(),
    rec::ops<TextPathSide>(),
    rec::ops<TextPath>(),
    rec::ops<PathPoint>(),
    rec::ops<TextContent>(),
};
}  // namespace

// Returns a view of the static table without copying it, so callers may keep the span but can't
// change its entries.
std::span<const rec::TypeOps* const> text_types() { return all_types; }

}  // namespace qm_core::model::clip
