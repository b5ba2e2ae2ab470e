/*
 * Describes the commands that set, pull and bake a layer's focus, plus the path sample that baking
 * takes. Each overload of describe pairs a field table with a record and returns that static
 * record, so callers share one copy and must not expect it to change. The flags on a field tell a
 * value that must be given from one that may be left out. Two clocks are in use: path samples
 * count from the clip's start, a pull's arrival time counts along the timeline.
 */
#include "qm/core/commands/clip/clip_set_focus.hpp"

namespace qm_core::commands::clip::clip_set_focus {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const FocusSample*) {
  using T = FocusSample;
  // x and y are fractions, so a sample doesn't depend on the layer's size: on a layer 1920 wide, x
  // 0.25 is 480 from its left edge.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::at>("at", rec::required, "µs from the clip's start."),
      rec::field<&T::x>("x", rec::required, "0–1 across the layer."),
      rec::field<&T::y>("y", rec::required, "0–1 down the layer."),
  };
  // The type name in the last string is in qm_core::model::focus, unlike those of the commands
  // below, so it can't be built from this file's namespace.
  static constexpr rec::RecordDesc desc{
      "FocusSample", fields,
      "One point of a Follow path: where the focus is at `at` µs from the clip's start.",
      "qm_core::model::focus::FocusSample"};
  return desc;
}

using rec::optional_defaulted;
using rec::required;
using rec::skip_none;

const rec::RecordDesc& describe(const ClipFocusBakeFollow*) {
  using T = ClipFocusBakeFollow;
  // path is defaulted, not optional: an empty list stands for one left out, and skip_empty goes
  // with that.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", required, "The layer (a recording with Follow on)."),
      rec::field<&T::path>(
          "path", rec::defaulted,
          "Where Follow puts the focus (µs from the clip's start, 0–1 across and down);\n"
          "left out, the app works it out from the recording.",
          rec::skip_empty),
  };
  // Keys and Follow would both drive the same point, so the text has baking end with Follow off.
  static constexpr rec::RecordDesc desc{
      "ClipFocusBakeFollow", fields,
      "Make keys: turns Follow (pointer or clicks) into ordinary focus-point keys, so the\n"
      "path can be edited, and sets Follow to Off. `path` is filled in by the app from the\n"
      "recording's pointer data when left out. One undo step.",
      "qm_core::commands::clip::clip_set_focus::ClipFocusBakeFollow"};
  return desc;
}

const rec::RecordDesc& describe(const ClipFocusPull*) {
  using T = ClipFocusPull;
  // With at 2000000 and no duration, the hold key falls at 2000000 − 400000 = 1600000 and the
  // arrival key at 2000000. For a clip that starts at timeline 3000000, an arrival at 3500000 is
  // 500000 on a path sample's clock.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", required, "The layer."),
      rec::field<&T::x>("x", required, "Where to focus, 0–1 across the layer."),
      rec::field<&T::y>("y", required, "Where to focus, 0–1 down the layer."),
      rec::field<&T::at>("at", required, "When the focus arrives, timeline µs (the playhead)."),
      rec::field<&T::duration>("duration", optional_defaulted,
                               "How long the pull takes, µs (default 400000; 0 jumps).", skip_none),
  };
  // The hold key sets where the glide begins: without it the focus would drift from whatever key
  // came before, however far back.
  static constexpr rec::RecordDesc desc{
      "ClipFocusPull", fields,
      "Pull focus here: the focus glides to (`x`, `y`) so it arrives at `at`. Keys the focus\n"
      "point at `at` and holds where it was `duration` before (default 0.4 s), eased, so it\n"
      "is a rack focus; the keys are ordinary keys on the timeline. A layer with no Focus\n"
      "gets one (a Lens when tilted, else a Spot). Turns Follow off. One undo step.",
      "qm_core::commands::clip::clip_set_focus::ClipFocusPull"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetFocus*) {
  using T = ClipSetFocus;
  // Apart from clip_ids and remove, every field is optional_defaulted with skip_none, because
  // absent has to mean unchanged: a call with clip_ids and blur 40 leaves an existing Focus's
  // shape, point and the rest as they are. remove is a plain flag whose resting value is false, so
  // it pairs with skip_false.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required,
                               "Layers to change (text, shapes, pictures, logos, video)."),
      rec::field<&T::shape>("shape", optional_defaulted, "The shape of the sharp part.", skip_none),
      rec::field<&T::blur>("blur", optional_defaulted,
                           "The strongest blur, px at 1080p (0–120; Lens 0–200).", skip_none),
      rec::field<&T::sharp>("sharp", optional_defaulted, "How big the sharp area is, 0–1.",
                            skip_none),
      rec::field<&T::softness>("softness", optional_defaulted,
                               "How gently sharp turns to blurred, 0–1 (Band, Spot).", skip_none),
      rec::field<&T::angle>("angle", optional_defaulted, "Band's or Fade's angle, degrees.",
                            skip_none),
      rec::field<&T::x>("x", optional_defaulted, "Focus point across the layer, 0–1.", skip_none),
      rec::field<&T::y>("y", optional_defaulted, "Focus point down the layer, 0–1.", skip_none),
      rec::field<&T::spot>("spot", optional_defaulted, "A Spot's shape: round or wide.", skip_none),
      rec::field<&T::look>("look", optional_defaulted, "Clean or Bokeh.", skip_none),
      rec::field<&T::follow>("follow", optional_defaulted, "Off, Pointer or Clicks.", skip_none),
      rec::field<&T::smoothing>("smoothing", optional_defaulted, "How smoothly Follow moves, 0–1.",
                                skip_none),
      rec::field<&T::start>("start", optional_defaulted, "Fade: where the blur begins, 0–1.",
                            skip_none),
      rec::field<&T::end>("end", optional_defaulted, "Fade: where it's strongest, 0–1.", skip_none),
      rec::field<&T::falloff>("falloff", optional_defaulted,
                              "How the blur grows from sharp to full.", skip_none),
      rec::field<&T::remove>("remove", rec::defaulted, "Takes the Focus off.", rec::skip_false),
  };
  // The keyframe names differ from the field names: blur is keyed as `focus`, x as `focus_x`, and
  // start and end as `blur_ramp_start` and `blur_ramp_end`.
  static constexpr rec::RecordDesc desc{
      "ClipSetFocus", fields,
      "Sets, changes or removes a layer's Focus: part of it sharp, the rest blurred, as\n"
      "through a lens. `shape`: `lens` (real depth of field from the layer's 3D tilt — tilt it\n"
      "back for a cinematic focus band), `band` (a sharp stripe at `angle`, blurred both\n"
      "sides), `spot` (a sharp ellipse round `x`, `y`; `spot: wide` follows the layer's\n"
      "shape) or `fade` (sharp at `start`, blurriest at `end`, along `angle`). Fields left\n"
      "out keep their value; a new Focus is a Lens on a tilted layer, else a Band. `follow`\n"
      "`pointer` / `clicks` moves the point with the recording's pointer (recordings\n"
      "with pointer data only). Animate with `clip_focus_pull` or `keyframe_set` on `focus`\n"
      "(blur), `focus_x`, `focus_y`, `focus_sharp`, `focus_softness`, `focus_angle`,\n"
      "`blur_ramp_start`, `blur_ramp_end`. One undo step.",
      "qm_core::commands::clip::clip_set_focus::ClipSetFocus"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_focus
