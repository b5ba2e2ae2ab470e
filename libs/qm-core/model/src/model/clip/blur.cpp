/*
 * Describes the two ways a layer's blur can vary, the blur ramp and the focus, to the record
 * layer. Each describe overload is picked by its pointer type and returns a constant descriptor,
 * which lists values for an enum and fields for a record. No blur is worked out here: ranges and
 * meanings stand in the help text, so a change in how a field is used has to be carried over by
 * hand.
 */
#include "qm/core/model/clip/blur.hpp"

namespace qm_core::model::blur_ramp {

namespace rec = qm_core::rec;

// The first five values fix the direction by themselves. Only the last one brings the ramp's angle
// field into play, where 0 matches left_to_right and 90 matches top_to_bottom.
const rec::EnumDesc& describe(const BlurRampDirection*) {
  static constexpr rec::EnumValue values[] = {
      {"left_to_right", "Sharp on the left, blurriest on the right."},
      {"right_to_left", "Sharp on the right, blurriest on the left."},
      {"top_to_bottom", "Sharp at the top, blurriest at the bottom."},
      {"bottom_to_top", "Sharp at the bottom, blurriest at the top."},
      {"outwards", "Sharp in the middle, blurriest at the edges."},
      {"angle", "Along `angle` (degrees, 0 = left → right, 90 = top → bottom)."},
  };
  static constexpr auto desc = rec::enum_desc<BlurRampDirection>(
      "BlurRampDirection", values, "Which way the blur grows across the layer.",
      "qm_core::model::blur_ramp::BlurRampDirection");
  return desc;
}

// Shapes the growth between start and end and has no say in where they lie, so any falloff can go
// with any direction.
const rec::EnumDesc& describe(const BlurRampFalloff*) {
  static constexpr rec::EnumValue values[] = {
      {"linear", "Evenly."},
      {"ease_in", "Slowly at first, then fast (stays sharp longer)."},
      {"ease_out", "Fast at first, then slowly."},
      {"smooth", "Slow at both ends."},
  };
  static constexpr auto desc = rec::enum_desc<BlurRampFalloff>(
      "BlurRampFalloff", values, "How the blur grows between `start` and `end`.",
      "qm_core::model::blur_ramp::BlurRampFalloff");
  return desc;
}

// start and end are fractions of the layer along the direction. On a layer 1000 px wide, running
// left to right with start 0.2 and end 0.8, the blur begins at 200 px and is strongest at 800 px;
// with the two swapped it grows the other way.
const rec::RecordDesc& describe(const BlurRamp*) {
  // Limits such as 0–120 are words for the reader: no row passes them as numbers. All the rows are
  // defaulted and, unlike the defaulted rows of Clip, pass no skip rule.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&BlurRamp::amount>("amount", rec::defaulted,
                                    "The blur at the far end, px at 1080p (0–120)."),
      rec::field<&BlurRamp::start>("start", rec::defaulted,
                                   "Where the blur begins, 0–1 of the layer along the direction."),
      rec::field<&BlurRamp::end>("end", rec::defaulted,
                                 "Where it's strongest, 0–1 (before `start` runs the ramp "
                                 "backwards)."),
      rec::field<&BlurRamp::direction>("direction", rec::defaulted, "Which way it grows."),
      rec::field<&BlurRamp::angle>(
          "angle", rec::defaulted,
          "Direction in degrees when `direction` is `angle` (0 = left → right)."),
      rec::field<&BlurRamp::falloff>("falloff", rec::defaulted,
                                     "How it grows between `start` and `end`."),
  };
  static constexpr rec::RecordDesc desc{"BlurRamp", fields, "A blur that grows across a layer.",
                                        "qm_core::model::blur_ramp::BlurRamp"};
  return desc;
}

}  // namespace qm_core::model::blur_ramp

namespace qm_core::model::focus {

namespace rec = qm_core::rec;

// The shape decides which of the Focus fields count: start and end belong to fade, softness to
// band and spot, and spot's own outline to spot alone. Changing a shape's meaning therefore
// touches the texts of those fields as well.
const rec::EnumDesc& describe(const FocusShape*) {
  static constexpr rec::EnumValue values[] = {
      {"lens",
       "Real depth of field from the layer's 3D tilt: parts nearer or farther than the\nfocus "
       "point blur (tilt the layer back for a cinematic focus band)."},
      {"band", "A sharp stripe at any angle, blurred on both sides (tilt-shift)."},
      {"spot", "A sharp ellipse round the focus point, blurred outside."},
      {"fade", "Sharp on one side, blurriest on the other (the old blur ramp)."},
  };
  static constexpr auto desc = rec::enum_desc<FocusShape>(
      "FocusShape", values, "The shape of the sharp part.", "qm_core::model::focus::FocusShape");
  return desc;
}

// Matters only when the shape is spot. On a layer much wider than it is high, round keeps a circle
// while wide stretches the sharp part along with the layer.
const rec::EnumDesc& describe(const FocusSpot*) {
  static constexpr rec::EnumValue values[] = {
      {"round", "A circle."},
      {"wide", "An ellipse that follows the layer's shape (a row or a card stays sharp)."},
  };
  static constexpr auto desc = rec::enum_desc<FocusSpot>(
      "FocusSpot", values, "How a Spot is shaped.", "qm_core::model::focus::FocusSpot");
  return desc;
}

// Changes the character of the blurred part only; where and how strongly the layer blurs comes
// from the other Focus fields.
const rec::EnumDesc& describe(const FocusLook*) {
  static constexpr rec::EnumValue values[] = {
      {"clean", "A soft, even blur."},
      {"bokeh", "Bright parts open into soft discs, as through a real lens."},
  };
  static constexpr auto desc = rec::enum_desc<FocusLook>("FocusLook", values, "How the blur looks.",
                                                         "qm_core::model::focus::FocusLook");
  return desc;
}

// Any value but off needs a recording with pointer data. The choice moves the focus point, the
// same one that x and y place by hand, and leaves shape and strength alone.
const rec::EnumDesc& describe(const FocusFollow*) {
  static constexpr rec::EnumValue values[] = {
      {"off", "The focus stays where it is put (and keyed)."},
      {"pointer", "The focus follows the recorded pointer, smoothed."},
      {"clicks", "The focus moves to each recorded click with a short pull."},
  };
  static constexpr auto desc = rec::enum_desc<FocusFollow>(
      "FocusFollow", values, "What moves the focus point by itself. Off: the point and its keys.",
      "qm_core::model::focus::FocusFollow");
  return desc;
}

// One record serves all four shapes, so some fields change meaning with the shape. An angle of 0
// is a level stripe for band, but for fade it means sharp on the left.
const rec::RecordDesc& describe(const Focus*) {
  using F = Focus;
  // For lens, depth is measured against a quarter of the canvas height: on a canvas 1080 px high
  // that is 270 px, so a sharp value of 0.5 keeps 135 px of depth in focus. The blur limit is also
  // higher there, 200 against 120 for the other shapes.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&F::shape>("shape", rec::defaulted, "The shape of the sharp part."),
      rec::field<&F::blur>("blur", rec::defaulted,
                           "The strongest blur, px at 1080p (Band, Spot, Fade 0–120; Lens 0–200, "
                           "for parts a\nquarter canvas height nearer or farther than the focus "
                           "point)."),
      rec::field<&F::sharp>("sharp", rec::defaulted,
                            "How big the sharp area is, 0–1 (Band: the stripe's share of the "
                            "layer; Spot: the\nellipse's share; Lens: the depth that stays sharp, "
                            "of a quarter canvas height)."),
      rec::field<&F::softness>("softness", rec::defaulted,
                               "How gently sharp turns to blurred, 0–1 of the layer (Band and "
                               "Spot)."),
      rec::field<&F::angle>("angle", rec::defaulted,
                            "Band: the stripe's angle, degrees (0 = level). Fade: its direction "
                            "(0 = sharp on\nthe left, 90 = sharp at the top)."),
      rec::field<&F::x>("x", rec::defaulted,
                        "The focus point across the layer, 0–1 (Lens, Band, Spot)."),
      rec::field<&F::y>("y", rec::defaulted, "The focus point down the layer, 0–1."),
      rec::field<&F::spot>("spot", rec::defaulted, "A Spot's shape."),
      rec::field<&F::look>("look", rec::defaulted, "Clean or Bokeh."),
      rec::field<&F::follow>("follow", rec::defaulted,
                             "What moves the point by itself (recordings with pointer data "
                             "only)."),
      rec::field<&F::smoothing>("smoothing", rec::defaulted,
                                "How smoothly Follow moves, 0 (stays on the pointer) – 1 (slow "
                                "and steady)."),
      rec::field<&F::start>("start", rec::defaulted,
                            "Fade: where the blur begins, 0–1 of the layer along `angle`."),
      rec::field<&F::end>("end", rec::defaulted,
                          "Fade: where it's strongest, 0–1 (before `start` runs it backwards)."),
      rec::field<&F::falloff>("falloff", rec::defaulted,
                              "How the blur grows from sharp to full (Fade, Band and Spot)."),
  };
  // The last string is the type's qualified C++ name written out by hand, so moving or renaming
  // the struct means changing it here too.
  static constexpr rec::RecordDesc desc{"Focus", fields, "A layer's focus (`clip_set_focus`).",
                                        "qm_core::model::focus::Focus"};
  return desc;
}

}  // namespace qm_core::model::focus
