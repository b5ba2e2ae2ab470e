/*
 * Describes the command that adds, changes or removes a blur that grows across a layer. Everything
 * but the clip list can be left out, so the same command can start a ramp from its defaults and
 * later change a single value. Movement is not set here; it comes from keyframes on the ramp's own
 * properties.
 */
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"

namespace qm_core::commands::clip::clip_set_blur_ramp {

namespace rec = qm_core::rec;
using rec::optional_defaulted;
using rec::skip_none;

const rec::RecordDesc& describe(const ClipSetBlurRamp*) {
  using T = ClipSetBlurRamp;
  // With `amount` 24, `start` 0.25 and `end` 0.75, the blur begins a quarter of the way along and
  // reaches 24 px at three quarters; swap the two and it is strongest at the quarter. `angle`
  // counts only when `direction` is `angle`. `remove` is a plain flag, with `skip_false` where the
  // other settings have `skip_none`, because leaving a setting out already means keep.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required,
                               "Layers to change (text, shapes, pictures, logos, video)."),
      rec::field<&T::amount>("amount", optional_defaulted,
                             "The blur at the far end, px at 1080p (0–120).", skip_none),
      rec::field<&T::start>("start", optional_defaulted,
                            "Where the blur begins, 0–1 of the layer along the direction.",
                            skip_none),
      rec::field<&T::end>("end", optional_defaulted,
                          "Where it's strongest, 0–1 (before `start` runs it backwards).",
                          skip_none),
      rec::field<&T::direction>("direction", optional_defaulted, "Which way it grows.", skip_none),
      rec::field<&T::angle>(
          "angle", optional_defaulted,
          "Degrees when `direction` is `angle` (0 = left → right, 90 = top → bottom).", skip_none),
      rec::field<&T::falloff>("falloff", optional_defaulted,
                              "How it grows between `start` and `end`.", skip_none),
      rec::field<&T::remove>("remove", rec::defaulted, "Takes the blur ramp off.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetBlurRamp", fields,
      "Sets, changes or removes a blur ramp: the layer's blur grows from sharp at `start`\n"
      "to `amount` at `end`, along `direction`. Fields left out keep their value (a new\n"
      "ramp starts at 24 px, left to right, across the whole layer). Key `blur_ramp_amount`,\n"
      "`blur_ramp_start`, `blur_ramp_end` or `blur_ramp_angle` with `keyframe_set` to\n"
      "animate it (a focus sweep keys `start` and `end` across the layer).",
      "qm_core::commands::clip::clip_set_blur_ramp::ClipSetBlurRamp"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_blur_ramp
