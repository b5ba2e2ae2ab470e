/*
 * Describes the commands that move layers along a path, trim a shape's outline, make shapes draw
 * themselves and lay text along a path. The motion path, trim and text path records work as
 * patches: a field left out keeps its value, and a separate `remove` flag takes the whole effect
 * off. The draw-on command is a shortcut on top of the trim, as it writes a trim and keyframes
 * that can be edited afterwards. Two constants shared by the tables mark the fields that may be
 * left out.
 */
#include "qm/core/commands/clip/path_anim.hpp"

namespace qm_core::commands::clip::path_anim {

namespace rec = qm_core::rec;

namespace {
// These two go together: every field in this file declared with `opt` also passes `unset`. Keep
// the pair when adding a field, so that one left out is treated like its neighbours.
constexpr auto opt = rec::optional_defaulted;
constexpr auto unset = rec::skip_none;
}  // namespace

const rec::RecordDesc& describe(const MotionPathSet*) {
  using T = MotionPathSet;
  // `points` is not marked required, because a later call may change only, say, the easing; it is
  // needed just when the layer has no path yet. `start` may be greater than `end`: 0.8 to 0.2
  // travels the middle 60% of the path backwards. `duration` is in µs and counts from the layer's
  // start, so a trip of 2000000 on a 5 s layer is over after 2 s.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required,
                               "Layers to move (text, pictures, shapes, video, logos…)."),
      rec::field<&T::points>(
          "points", opt,
          "The path's points, 0–1 of the canvas, at least two: `{x, y, out?: [x, y]}` "
          "(`out`\nis the curve handle leaving the point; none = a corner, or smooth with "
          "`smooth`).",
          unset),
      rec::field<&T::closed>("closed", opt, "The path ends where it began (loops round).", unset),
      rec::field<&T::smooth>(
          "smooth", opt,
          "Curve smoothly through points without handles (easiest for a few points).", unset),
      rec::field<&T::start>("start", opt, "Where along the path it starts, 0–1.", unset),
      rec::field<&T::end>("end", opt, "Where it ends, 0–1 (below `start` runs it backwards).",
                          unset),
      rec::field<&T::duration>(
          "duration", opt,
          "How long the trip takes from the layer's start, µs (default the layer's length).",
          unset),
      rec::field<&T::easing>("easing", opt, "Easing along the way (default ease_in_out).", unset),
      rec::field<&T::orient>("orient", opt, "The layer turns with the path.", unset),
      rec::field<&T::repeat>("repeat", opt, "once, loop or ping_pong.", unset),
      rec::field<&T::remove>("remove", rec::defaulted,
                             "Takes the motion path off (the layer goes back to its own place).",
                             rec::skip_false),
  };
  // The summary's `\n` breaks are part of the text itself and are placed by hand, so rewording a
  // sentence means setting them again.
  static constexpr rec::RecordDesc desc{
      "MotionPathSet", fields,
      "Sets, changes or removes a motion path: the layer's centre travels along a "
      "path\ndrawn on the canvas over time. Fields left out keep their value; a new path "
      "needs\n`points`. Key `motion_progress` (0–1) with `keyframe_set` for your own timing.",
      "qm_core::commands::clip::path_anim::MotionPathSet"};
  return desc;
}

const rec::RecordDesc& describe(const ShapeTrimSet*) {
  using T = ShapeTrimSet;
  // `start` and `end` are fractions of the outline's length, and `offset` shifts the drawn part
  // round it. With 0, 0.25 and an offset of 0.5, a closed outline shows the stretch from 0.5 to
  // 0.75. The offset may be negative, which turns the part the other way.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Shape, pen, pencil or line layers."),
      rec::field<&T::start>("start", opt, "Where the drawn part starts, 0–1 of the length.", unset),
      rec::field<&T::end>("end", opt, "Where it ends, 0–1 of the length.", unset),
      rec::field<&T::offset>("offset", opt, "Turns the drawn part round the path, −1–1.", unset),
      rec::field<&T::order>(
          "order", opt,
          "`together` (every stroke at once) or `one_by_one` (strokes in turn, handwriting).",
          unset),
      rec::field<&T::remove>("remove", rec::defaulted,
                             "Takes the trim off (the whole outline shows).", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "ShapeTrimSet", fields,
      "Sets, changes or removes a shape's trim: only part of its outline is drawn "
      "(trim\npath). Fields left out keep their value (a new trim shows all of it). "
      "Key\n`trim_start`, `trim_end` or `trim_offset` with `keyframe_set` to animate it; on "
      "an\noutline-only shape, \"Draw on\" (`progress`) draws the trimmed part on along the "
      "line.",
      "qm_core::commands::clip::path_anim::ShapeTrimSet"};
  return desc;
}

const rec::EnumDesc& describe(const DrawOnStyle*) {
  // These spellings are what a caller sends as `style`. `draw_off` acts at the end of the layer,
  // unlike the other three, which begin by drawing, and this changes how `start` is measured in
  // ShapeDrawOnApply.
  static constexpr rec::EnumValue values[] = {
      {"draw_on", "The outline draws itself."},
      {"write_on", "Stroke by stroke like handwriting; several layers write one after another."},
      {"draw_on_fade", "Draws on, then fades out at the end."},
      {"draw_off", "Rubs itself out at the end."},
  };
  static constexpr auto desc =
      rec::enum_desc<DrawOnStyle>("DrawOnStyle", values, "A one-click draw-on.",
                                  "qm_core::commands::clip::path_anim::DrawOnStyle");
  return desc;
}

const rec::RecordDesc& describe(const ShapeDrawOnApply*) {
  using T = ShapeDrawOnApply;
  // `style` is required because there is no neutral draw-on to fall back on. `duration` means the
  // time for each layer, except for write on, where it is the total: three layers take 3 × 0.8 =
  // 2.4 s by default. `start` counts from each layer's start, but for draw off it counts back from
  // the end.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Shape, pen, pencil or line layers."),
      rec::field<&T::style>("style", rec::required, "Which draw-on."),
      rec::field<&T::duration>(
          "duration", opt,
          "How long the drawing takes (all layers together for write on). Default 1 s, or\n0.8 "
          "s a layer for write on.",
          unset),
      rec::field<&T::start>(
          "start", opt,
          "When it starts, from each layer's start (draw off: before its end). Default 0.", unset),
  };
  // Write on shares the time by length and not evenly: with a duration of 2 s, outlines of length
  // 100 and 300 get 0.5 s and 1.5 s. The order is that of the timeline, so the order of `clip_ids`
  // does not decide who writes first.
  static constexpr rec::RecordDesc desc{
      "ShapeDrawOnApply", fields,
      "Makes path, pen, pencil and line layers draw themselves (one undo step): writes "
      "the\ntrim and `progress` / `opacity` / `trim_start` keyframes, which stay editable "
      "in\nAnimate. Write on runs several layers one after another in timeline order, each "
      "for\na share of `duration` matching its length.",
      "qm_core::commands::clip::path_anim::ShapeDrawOnApply"};
  return desc;
}

const rec::RecordDesc& describe(const TextPathSet*) {
  using T = TextPathSet;
  // The line can come from a fitted shape, from path data, from another layer or from points on
  // the canvas, and some fields count only with one of these: `d` and `view_box` with `path`,
  // `sweep` with an arc, `closed` with drawn points. `from_clip` takes a copy, so later edits to
  // that layer do not reach the text. `points` are canvas fractions while `d` is in `view_box`
  // units, so the two must not be mixed. An empty `path_color` is a real value, meaning the text's
  // own colour, and is not the same as leaving the field out.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Text layers."),
      rec::field<&T::shape>(
          "shape", opt,
          "`circle`, `ellipse` or `arc` fitted to the text box, or `path` (with `d`).", unset),
      rec::field<&T::from_clip>(
          "from_clip", opt,
          "A pen, pencil, line or ellipse layer to follow: its path and box are copied\n(the "
          "text box takes its place; the layer itself stays as it is).",
          unset),
      rec::field<&T::d>("d", opt, "SVG path data for `path`, in `view_box`.", unset),
      rec::field<&T::view_box>(
          "view_box", opt,
          "The path's coordinate box, mapped onto the text box [min_x, min_y, width, height].",
          unset),
      rec::field<&T::sweep>("sweep", opt, "An arc's opening, degrees (10–360).", unset),
      rec::field<&T::start>("start", opt, "Where along the path the text sits, 0–1 of its length.",
                            unset),
      rec::field<&T::align>("align", opt,
                            "Which part of the text sits at `start`: start, center, end.", unset),
      rec::field<&T::side>(
          "side", opt, "Letters stand on the line (`above`) or hang under it (`below`).", unset),
      rec::field<&T::upright>("upright", opt,
                              "Letters stay upright instead of turning with the curve.", unset),
      rec::field<&T::points>(
          "points", opt,
          "A path drawn on the canvas (Pen or Pencil): its points, 0–1 of the canvas, at\nleast "
          "two, `{x, y, out?: [x, y]}` (`out` is a curve handle). The text box moves\nto fit the "
          "path, so moving the text later moves the path with it.",
          unset),
      rec::field<&T::closed>("closed", opt, "The drawn path joins back to its first point.", unset),
      rec::field<&T::show_path>("show_path", opt,
                                "Draws the path itself as a line under the letters.", unset),
      rec::field<&T::path_color>("path_color", opt,
                                 "The shown path's colour, `#RRGGBB`; empty = the text's colour.",
                                 unset),
      rec::field<&T::path_width>("path_width", opt, "The shown path's width, 0.5–40 px.", unset),
      rec::field<&T::remove>("remove", rec::defaulted, "Sets the text straight again.",
                             rec::skip_false),
  };
  // `start` and `align` work together: the new-path placement corresponds to `start` 0.5 with
  // `align` center, so the middle of the words sits at the middle of the path. With `align` start,
  // the same 0.5 would leave only the second half of the path for the letters.
  static constexpr rec::RecordDesc desc{
      "TextPathSet", fields,
      "Lays a text's letters along a path (text on a path), or sets it straight "
      "again.\nFields left out keep their value. A new path needs `shape` or `from_clip`; "
      "it\nstarts centred half way along (the top of a circle). Key `path_offset` "
      "with\n`keyframe_set` to slide the words along the path.",
      "qm_core::commands::clip::path_anim::TextPathSet"};
  return desc;
}

}  // namespace qm_core::commands::clip::path_anim
