/*
 * Describes the types that set text in motion or bend it: effects, the unit-by-unit animator,
 * warps and text paths. Each describe overload builds constant tables of published names, help
 * texts and field rules, wraps them in one descriptor and returns a reference to it. The effect
 * records come first, because the TextEffect variant then gathers them by type and shares their
 * help texts. No animation is calculated here; the texts state what the values mean, so a change
 * in drawing needs a matching change in these words.
 */
#include "qm/core/model/clip/text_motion.hpp"

namespace qm_core::model::clip {

// The descriptor and its field table are static, so the returned reference outlives the call. The
// pointer parameter is there only to pick the overload, and the same pattern holds for the
// describe functions below.
const rec::RecordDesc& describe(const PathPoint*) {
  // The handle is optional, and leaving it out has a meaning of its own: a corner, or a smooth
  // point on a smooth path. A handle shapes both sides of the point, since the arriving one
  // mirrors it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PathPoint::x>("x", rec::required, "Across."),
      rec::field<&PathPoint::y>("y", rec::required, "Down."),
      rec::field<&PathPoint::out>(
          "out", rec::optional_defaulted,
          "The curve handle leaving it, 0–1 of the canvas (the one arriving "
          "mirrors it);\nnone: a corner (or a smooth point when the path is "
          "`smooth`).",
          rec::skip_none),
  };
  // This text speaks of the canvas, but TextPath uses the same kind of point for its `points`,
  // where 0–1 is measured on the text box. The owner of the points decides the frame they are read
  // in.
  static constexpr rec::RecordDesc desc{"PathPoint", fields,
                                        "A point of a motion path, 0–1 of the canvas.",
                                        "qm_core::model::clip::PathPoint"};
  return desc;
}

const rec::EnumDesc& describe(const CycleStyle*) {
  // The entries name no enumerator, so their position is all that can tie them to CycleStyle here.
  // Keep them in the order of the enum, and add a new value in the same place in both.
  static constexpr rec::EnumValue values[] = {
      {"roll", "Words roll up through the slot like a reel."},
      {"fade", "Words cross-fade."},
      {"blur", "Words blur out and in."},
  };
  static constexpr auto desc = rec::enum_desc<CycleStyle>(
      "CycleStyle", values, "How a word cycle changes words.", "qm_core::model::clip::CycleStyle");
  return desc;
}

namespace text_effect {

namespace {
// These texts are constants because each is used twice, in the effect's own record and in its
// TextEffect alternative. Sharing them keeps the two descriptions from drifting apart.
constexpr std::string_view typewriter_text =
    "Types the text one character at a time, with an optional blinking cursor.";
constexpr std::string_view retype_text =
    "Types, then changes its mind: each of `versions` is typed, held, and backspaced to\nwhere the "
    "next one differs, ending on the layer's own text (\"Make it fast\" →\n\"Make it faster\", "
    "\"Ship weekly\" → \"Ship daily\").";
constexpr std::string_view counter_text =
    "Counts a number from `from` to `to` (\"1,500,000+\", \"31×\").";
constexpr std::string_view cycle_text =
    "Steps through `words` in the text's place (slot machine, rotating feature\nwords). The last "
    "word stays.";
// One effect covers both looks, and `keep` alone decides which one is meant.
constexpr std::string_view sweep_text =
    "A band of colour sweeping across the text: a shine (`keep` false) or a fill\nthat stays "
    "behind it, karaoke style (`keep` true).";
constexpr std::string_view scramble_text =
    "Random characters that settle into the text, left to right.";
}  // namespace

const rec::RecordDesc& describe(const Typewriter*) {
  using T = Typewriter;
  // None of the three fields is required, so an effect that gives no settings of its own can still
  // be described. This holds for Scramble too, but the other four effects have something that must
  // be given.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::speed>("speed", rec::defaulted, "Characters per second."),
      rec::field<&T::cursor>("cursor", rec::defaulted, "Show a cursor."),
      rec::field<&T::delay>("delay", rec::defaulted, "Wait before typing, from the clip's start."),
  };
  // The published name puts the record under TextEffect, while the C++ type lives in the
  // text_effect namespace. The record_variant argument sets the six effects apart from the
  // free-standing records further down, which don't pass it.
  static constexpr rec::RecordDesc desc{"TextEffect::Typewriter", fields, typewriter_text,
                                        "qm_core::model::clip::TextEffect::Typewriter",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Retype*) {
  using T = Retype;
  // `versions` holds only the earlier wordings. The final one is the layer's own text, so it isn't
  // repeated in the list. Typing and backspacing have separate speeds, and `hold` applies to each
  // finished version before it is erased.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::versions>("versions", rec::required,
                               "Earlier versions, typed in order before the layer's own text."),
      rec::field<&T::speed>("speed", rec::defaulted, "Typing speed, characters per second."),
      rec::field<&T::erase>(
          "erase", rec::defaulted,
          "Backspacing speed, characters per second (faster than typing feels natural)."),
      rec::field<&T::hold>("hold", rec::defaulted,
                           "How long each finished version stays before it's backspaced."),
      rec::field<&T::cursor>("cursor", rec::defaulted, "Show a cursor."),
      rec::field<&T::delay>("delay", rec::defaulted, "Wait before typing, from the clip's start."),
  };
  static constexpr rec::RecordDesc desc{"TextEffect::Retype", fields, retype_text,
                                        "qm_core::model::clip::TextEffect::Retype",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Counter*) {
  using T = Counter;
  // The number is built from several fields: "1,500,000+" needs `to` at 1500000, separators on and
  // "+" as the suffix, while "31×" needs only 31 and its suffix. Since the count supplies what is
  // shown, check_text_words lets a layer with this effect have blank text.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::from>("from", rec::required, "Start value."),
      rec::field<&T::to>("to", rec::required, "End value."),
      rec::field<&T::decimals>("decimals", rec::defaulted, "Decimal places."),
      rec::field<&T::prefix>("prefix", rec::defaulted, "Text before the number."),
      rec::field<&T::suffix>("suffix", rec::defaulted, "Text after the number."),
      rec::field<&T::separators>("separators", rec::defaulted, "Thousands separators (1,500,000)."),
      rec::field<&T::delay>("delay", rec::defaulted,
                            "When counting starts, from the clip's start."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long counting takes."),
      rec::field<&T::easing>("easing", rec::defaulted, "Easing of the count."),
  };
  static constexpr rec::RecordDesc desc{"TextEffect::Counter", fields, counter_text,
                                        "qm_core::model::clip::TextEffect::Counter",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Cycle*) {
  using T = Cycle;
  // The words stand in place of the layer's text. The last one stays, so three words make two
  // changes: `change` and `easing` apply twice, not three times.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::words>("words", rec::required, "The words, in order."),
      rec::field<&T::hold>("hold", rec::defaulted, "How long each word stays."),
      rec::field<&T::change>("change", rec::defaulted, "How long each change takes."),
      rec::field<&T::style>("style", rec::defaulted, "How words change."),
      rec::field<&T::easing>("easing", rec::defaulted, "Easing of each change."),
      rec::field<&T::delay>("delay", rec::defaulted, "When cycling starts, from the clip's start."),
  };
  static constexpr rec::RecordDesc desc{"TextEffect::Cycle", fields, cycle_text,
                                        "qm_core::model::clip::TextEffect::Cycle",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Sweep*) {
  using T = Sweep;
  // `width` is a share of the text's width, so 0.25 on text 400 pixels wide is a band of 100.
  // `repeat` has a meaning only for the shine, where `keep` is false; with `keep` true the colour
  // stays behind after the pass.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::required, "The band's colour `#RRGGBB`."),
      rec::field<&T::width>("width", rec::defaulted, "Band width, 0–1 of the text's width."),
      rec::field<&T::delay>("delay", rec::defaulted,
                            "When the sweep starts, from the clip's start."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long one pass takes."),
      rec::field<&T::keep>("keep", rec::defaulted,
                           "Letters stay coloured once the band has passed."),
      rec::field<&T::repeat>("repeat", rec::defaulted, "Pass again and again (shine only)."),
  };
  static constexpr rec::RecordDesc desc{"TextEffect::Sweep", fields, sweep_text,
                                        "qm_core::model::clip::TextEffect::Sweep",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Scramble*) {
  using T = Scramble;
  // Both fields are times, and `delay` counts from the clip's start, as it does in the other
  // effects. No seed or character set is offered among the settings.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::duration>("duration", rec::defaulted, "How long until the text has settled."),
      rec::field<&T::delay>("delay", rec::defaulted,
                            "Wait before scrambling, from the clip's start."),
  };
  static constexpr rec::RecordDesc desc{"TextEffect::Scramble", fields, scramble_text,
                                        "qm_core::model::clip::TextEffect::Scramble",
                                        rec::record_variant};
  return desc;
}

}  // namespace text_effect

const rec::VariantDesc& describe(const TextEffect*) {
  namespace fx = text_effect;
  // Each alternative names its C++ type next to its tag, so the pairing can be seen here, unlike
  // in the enum tables. A new effect needs a record with its own describe overload, a shared text
  // and a line in this list.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<fx::Typewriter>("typewriter", fx::typewriter_text),
      rec::record_alt<fx::Retype>("retype", fx::retype_text),
      rec::record_alt<fx::Counter>("counter", fx::counter_text),
      rec::record_alt<fx::Cycle>("cycle", fx::cycle_text),
      rec::record_alt<fx::Sweep>("sweep", fx::sweep_text),
      rec::record_alt<fx::Scramble>("scramble", fx::scramble_text),
  };
  // "type" is the key given for telling the alternatives apart. None of the six records has a
  // field of that name, and a new effect shouldn't add one, or the two would clash.
  static constexpr auto desc =
      rec::internal<TextEffect>("TextEffect", "type", alts, "Text that changes over time.",
                                "qm_core::model::clip::TextEffect");
  return desc;
}

const rec::EnumDesc& describe(const TextUnit*) {
  // The published name "char" is a C++ keyword, so the enumerator must be spelled differently.
  // These strings, not the enumerator names, are what the outside sees.
  static constexpr rec::EnumValue values[] = {
      {"char", "Each character (typewriters, cascades)."},
      {"word", "Each word (kinetic reveals)."},
      {"line", "Each line."},
  };
  static constexpr auto desc = rec::enum_desc<TextUnit>(
      "TextUnit", values, "What a text animator moves: each character, word or line.",
      "qm_core::model::clip::TextUnit");
  return desc;
}

const rec::EnumDesc& describe(const StaggerOrder*) {
  // "random" is a fixed shuffle: its seed is the text, so the same words start in the same order
  // every time, while editing them may give another order.
  static constexpr rec::EnumValue values[] = {
      {"forward", "First to last."},
      {"reverse", "Last to first."},
      {"center", "From the middle out."},
      {"random", "Shuffled (stable: seeded by the text)."},
  };
  static constexpr auto desc = rec::enum_desc<StaggerOrder>(
      "StaggerOrder", values, "Order in which units start.", "qm_core::model::clip::StaggerOrder");
  return desc;
}

const rec::RecordDesc& describe(const ActiveUnit*) {
  using T = ActiveUnit;
  // The fields fall into two groups: those that change the active unit, and the rest_ fields that
  // change the units around it. With a rest_blur of 6 and a rest_reach of 260, a unit 260 pixels
  // away has the full 6 pixels of blur. If rest_blur is 0 and rest_opacity is 1, rest_reach has
  // nothing to act on. The box_corners values run clockwise from the top left and replace
  // box_radius. The skip rules for rest_opacity and rest_reach compare with 1 and 260 within a
  // small tolerance, so check those numbers when the defaults change.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Its colour `#RRGGBB` (default: unchanged).", rec::skip_none),
      rec::field<&T::scale>("scale", rec::defaulted, "Its scale (1 = unchanged; 1.15 pops it)."),
      rec::field<&T::box_color>("box_color", rec::optional_defaulted,
                                "A pill behind it `#RRGGBB` or `#RRGGBBAA` (default: none).",
                                rec::skip_none),
      rec::field<&T::box_radius>("box_radius", rec::defaulted,
                                 "The pill's corner radius, px at 1080p."),
      rec::field<&T::box_corners>("box_corners", rec::optional_defaulted,
                                  "The pill's corners one by one, in place of `box_radius`: top "
                                  "left, top right,\nbottom right, bottom left, px at 1080p.",
                                  rec::skip_none),
      rec::field<&T::outline>("outline", rec::optional_defaulted,
                              "A border round it `#RRGGBB` or `#RRGGBBAA`, outside its letters and "
                              "their outlines\n(default: none).",
                              rec::skip_none),
      rec::field<&T::outline_width>("outline_width", rec::defaulted,
                                    "The border's width, px at 1080p.", rec::skip_zero),
      rec::field<&T::rest_blur>("rest_blur", rec::defaulted,
                                "Blur on the other units, px at 1080p: none next to this one, "
                                "growing to this\nmuch `rest_reach` away, so focus travels along "
                                "the line (0 = all sharp).",
                                rec::skip_zero),
      rec::field<&T::rest_opacity>(
          "rest_opacity", rec::defaulted,
          "Opacity the other units fall to `rest_reach` away, 0–1 (1 = unchanged).",
          rec::skip_near(1, 1e-6)),
      rec::field<&T::rest_reach>(
          "rest_reach", rec::defaulted,
          "How far from this unit the others are fully blurred and dimmed, px at 1080p.",
          rec::skip_near(260, 1e-6)),
  };
  // The text explains "active" as the word being said. Which unit that is at a given moment
  // follows from the start times in TextAnimator, where this record is the optional `active`
  // field.
  static constexpr rec::RecordDesc desc{"ActiveUnit", fields,
                                        "How the active unit (the word being said) stands out.",
                                        "qm_core::model::clip::ActiveUnit"};
  return desc;
}

const rec::RecordDesc& describe(const UnitLeave*) {
  using T = UnitLeave;
  // These are end values, the reverse of TextAnimator, whose x, y, scale and blur are where a unit
  // starts. There is no opacity field here, nor any rotation or order.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::duration>("duration", rec::defaulted, "How long each unit takes."),
      rec::field<&T::stagger>("stagger", rec::defaulted, "Between one unit leaving and the next."),
      rec::field<&T::easing>("easing", rec::defaulted, "Easing of each unit."),
      rec::field<&T::x>("x", rec::defaulted,
                        "Offset it ends at, px at 1080p (negative `y` rises)."),
      rec::field<&T::y>("y", rec::defaulted, "Offset it ends at, px at 1080p."),
      rec::field<&T::scale>("scale", rec::defaulted, "Scale it ends at (1 = none)."),
      rec::field<&T::blur>("blur", rec::defaulted, "Blur it ends at, px at 1080p."),
  };
  // The leave is placed by the end of the clip, not by its start. With four units, a duration of
  // 10 and a stagger of 3, the last unit starts 9 after the first and the whole leave takes 19.
  // The first unit therefore has to start 19 before the clip ends for the last to be gone in time.
  static constexpr rec::RecordDesc desc{"UnitLeave", fields,
                                        "How a text animator's units leave at the end of the clip.",
                                        "qm_core::model::clip::UnitLeave"};
  return desc;
}

const rec::RecordDesc& describe(const TextAnimator*) {
  using T = TextAnimator;
  // In forward order, a delay of 10 and a stagger of 3 start the third unit at 10 + 2 × 3 = 16;
  // with a duration of 8 it has arrived at 24. If `times` is set, those start times count instead
  // and both delay and stagger are ignored. The movement values are offsets from the resting
  // place, so a `y` of 40 starts 40 pixels too low and rises. Only the two 3D tilts, `times`,
  // `active` and `leave` carry a skip rule.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::unit>("unit", rec::defaulted, "Character, word or line."),
      rec::field<&T::delay>("delay", rec::defaulted,
                            "When the first unit starts, from the clip's start."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long each unit takes to arrive."),
      rec::field<&T::stagger>("stagger", rec::defaulted, "Gap between units starting."),
      rec::field<&T::easing>("easing", rec::defaulted, "Easing of each unit's move."),
      rec::field<&T::order>("order", rec::defaulted, "Start order."),
      rec::field<&T::opacity>("opacity", rec::defaulted, "Starting opacity, 0–1 (default 0)."),
      rec::field<&T::x>("x", rec::defaulted, "Starting offset right, px at 1080p."),
      rec::field<&T::y>("y", rec::defaulted,
                        "Starting offset down, px at 1080p (e.g. 40 = rise up into place)."),
      rec::field<&T::scale>("scale", rec::defaulted, "Starting scale (1 = none)."),
      rec::field<&T::rotation>("rotation", rec::defaulted, "Starting rotation, degrees."),
      rec::field<&T::blur>("blur", rec::defaulted, "Starting blur, px at 1080p."),
      rec::field<&T::rotate_x>(
          "rotate_x", rec::defaulted,
          "Starting 3D tilt around the horizontal axis, degrees (letters flipping in).",
          rec::skip_zero),
      rec::field<&T::rotate_y>("rotate_y", rec::defaulted,
                               "Starting 3D tilt around the vertical axis, degrees.",
                               rec::skip_zero),
      rec::field<&T::times>("times", rec::defaulted,
                            "When each unit starts, from the clip's start; overrides `delay` and "
                            "`stagger`\n(captions timed to the speech, word by word).",
                            rec::skip_empty),
      rec::field<&T::active>(
          "active", rec::optional_defaulted,
          "The unit being said stands out until the next one starts (active word).",
          rec::skip_none),
      rec::field<&T::leave>(
          "leave", rec::optional_defaulted,
          "Units leave one after another at the end of the clip, the last gone as it ends.",
          rec::skip_none),
  };
  // The resting state isn't a field: it is the text as it would stand without the animator, and
  // the values here say how far from it each unit begins.
  static constexpr rec::RecordDesc desc{
      "TextAnimator", fields,
      "Animates text unit by unit: each character, word or line comes in from these\nvalues to its "
      "resting state, one after another.",
      "qm_core::model::clip::TextAnimator"};
  return desc;
}

const rec::EnumDesc& describe(const WarpKind*) {
  // The kinds work in two ways: arc, wave and flag shift the letters up and down, while bulge,
  // pinch and ripple change their height. As with the other enums, the order of the entries has to
  // follow the enum.
  static constexpr rec::EnumValue values[] = {
      {"arc", "Rises in the middle like a rainbow."},
      {"wave", "Goes up and down along the line."},
      {"bulge", "Taller in the middle."},
      {"pinch", "Shorter in the middle."},
      {"flag", "A wave that grows towards the end, like a flag in the wind."},
      {"ripple", "Letters grow and shrink along the line."},
  };
  static constexpr auto desc = rec::enum_desc<WarpKind>("WarpKind", values, "A warp's curve.",
                                                        "qm_core::model::clip::WarpKind");
  return desc;
}

const rec::RecordDesc& describe(const TextWarp*) {
  using T = TextWarp;
  // `amount` is relative, so the bend grows with the type: 0.3 on text 100 pixels high is up to
  // about 30 pixels, and −0.3 bends as far the other way. `waves` matters only for wave, flag and
  // ripple, so an arc or a pinch takes nothing from it. `kind` and `amount` are both required, so
  // a warp can't be given without saying how strong it is.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "The curve."),
      rec::field<&T::amount>("amount", rec::required,
                             "How strong, as a share of the text's height (0.3 = up to a third of "
                             "its height;\nnegative bends the other way)."),
      rec::field<&T::waves>("waves", rec::defaulted,
                            "Waves across the text (wave, flag, ripple; default 1)."),
      rec::field<&T::speed>("speed", rec::defaulted,
                            "Waves travelling across per second (0 = still).", rec::skip_zero),
  };
  // The warp acts on letter columns across the whole text, not on each word or line by itself, so
  // where a letter sits along the line decides how far it moves.
  static constexpr rec::RecordDesc desc{
      "TextWarp", fields,
      "Text bent along a curve, across the whole text: each letter column moves up or down,\nor "
      "grows and shrinks, by where it is along the line (the words stay crisp).",
      "qm_core::model::clip::TextWarp"};
  return desc;
}

const rec::EnumDesc& describe(const TextPathShape*) {
  // The first three shapes are derived from the text's box and need no path data. Only "path"
  // reads `d` and `view_box`, and only "arc" reads `sweep`.
  static constexpr rec::EnumValue values[] = {
      {"circle", "The largest circle in the box."},
      {"ellipse", "The box's ellipse."},
      {"arc", "Part of the box's ellipse, centred at the top (`sweep` degrees)."},
      {"path", "Any path (`d` in `view_box`): a pen or pencil line."},
  };
  static constexpr auto desc = rec::enum_desc<TextPathShape>(
      "TextPathShape", values, "The path text follows.", "qm_core::model::clip::TextPathShape");
  return desc;
}

const rec::EnumDesc& describe(const TextPathAlign*) {
  // These entries say which part of the text is pinned to the point at `start`; they don't move
  // that point. On a circle with `start` at 0.5, "center" puts the middle of the words at the top,
  // while "start" makes them begin there.
  static constexpr rec::EnumValue values[] = {
      {"start", "The text begins there."},
      {"center", "Its middle."},
      {"end", "The text ends there."},
  };
  static constexpr auto desc = rec::enum_desc<TextPathAlign>(
      "TextPathAlign", values, "Which part of the text sits at the path's `start`.",
      "qm_core::model::clip::TextPathAlign");
  return desc;
}

const rec::EnumDesc& describe(const TextPathSide*) {
  // On a closed shape the side also decides inside or outside: "above" runs round the outside of a
  // circle and "below" round its inside.
  static constexpr rec::EnumValue values[] = {
      {"above", "Standing on the line (outside a circle)."},
      {"below", "Hanging under it (inside a circle)."},
  };
  static constexpr auto desc = rec::enum_desc<TextPathSide>(
      "TextPathSide", values, "Which side of the path the letters are on.",
      "qm_core::model::clip::TextPathSide");
  return desc;
}

const rec::RecordDesc& describe(const TextPath*) {
  using T = TextPath;
  // `start` is a share of the path's length. Circles begin at the bottom and run clockwise, so
  // 0.25 is the left side and 0.5 the top. A view_box of [0, 0, 200, 100] on a text box of 400 by
  // 200 doubles each coordinate, so the point 100, 50 lands in the centre at 200, 100. When
  // `points` is set it is used instead of `d`, and its coordinates are shares of the text box, not
  // view_box units. path_color and path_width concern the line that show_path draws, not the
  // letters.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::shape>("shape", rec::required, "The path's shape."),
      rec::field<&T::d>("d", rec::optional_defaulted,
                        "SVG path data for `path` (M, L, H, V, C, S, Q, T, Z).", rec::skip_none),
      rec::field<&T::view_box>(
          "view_box", rec::optional_defaulted,
          "The path's coordinate box, mapped onto the text box: [min_x, min_y, width, height].",
          rec::skip_none),
      rec::field<&T::sweep>(
          "sweep", rec::defaulted,
          "An arc's opening, degrees (10–360, default 180: the top half of the box's ellipse)."),
      rec::field<&T::start>("start", rec::defaulted,
                            "Where along the path the text sits, 0–1 of its length (circles start "
                            "at the\nbottom and run clockwise, so 0.5 is the top)."),
      rec::field<&T::align>("align", rec::defaulted, "Which part of the text sits at `start`."),
      rec::field<&T::side>("side", rec::defaulted,
                           "Letters stand on the line (above) or hang under it (below)."),
      rec::field<&T::upright>("upright", rec::defaulted,
                              "Letters stay upright instead of turning with the curve.",
                              rec::skip_false),
      rec::field<&T::points>("points", rec::defaulted,
                             "A path drawn with the Pen or Pencil: its points, 0–1 of the text box "
                             "(a little\npast it is fine), curving through any `out` handles. Used "
                             "instead of `d` when set.",
                             rec::skip_empty),
      rec::field<&T::closed>("closed", rec::defaulted,
                             "The drawn path joins back to its first point.", rec::skip_false),
      rec::field<&T::show_path>("show_path", rec::defaulted,
                                "Draws the path itself as a line under the letters.",
                                rec::skip_false),
      rec::field<&T::path_color>("path_color", rec::optional_defaulted,
                                 "The shown path's colour (`#RRGGBB`); none = the text's colour.",
                                 rec::skip_none),
      rec::field<&T::path_width>("path_width", rec::defaulted,
                                 "The shown path's width in canvas pixels at 1080p."),
  };
  // The path belongs to the text's box, so moving or resizing the box takes the path with it. Only
  // `shape` is required, even for "path", so this table alone doesn't make sure that `d` or
  // `points` is given.
  static constexpr rec::RecordDesc desc{"TextPath", fields,
                                        "A text's letters laid along a path, in the text's box.",
                                        "qm_core::model::clip::TextPath"};
  return desc;
}

}  // namespace qm_core::model::clip
