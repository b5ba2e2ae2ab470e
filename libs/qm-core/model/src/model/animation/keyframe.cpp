/*
 * Describes, as static data, what a keyframe is and which properties it can animate. The property
 * list gives each one a name and a help text with its unit and range, and the keyframe record
 * refers to such a property along with a time, a value, an easing and a lock. No values are
 * interpolated or checked here. The help text is where the meaning of a keyframe's bare number is
 * written down, since the same value field serves every property.
 */
#include "qm/core/model/animation/keyframe.hpp"

#include <iterator>

namespace qm_core::model::animation {

namespace rec = qm_core::rec;

// Each entry holds a name and a help text but no enumerator, so its position alone ties it to
// AnimProp. A new property has to go in at the same place here and in the enum, or the names after
// it shift by one and keyframes are labelled with the wrong property. Renaming an entry changes
// the name under which the property appears in described data, even if the enumerator keeps its
// own name.
const rec::EnumDesc& describe(const AnimProp*) {
  // Units differ from entry to entry. Positions and sizes are shares of the canvas, so a width of
  // 0.5 is 960 px on a canvas 1920 px wide, while blur, depth and shake are pixels at 1080p and
  // turns are degrees. The ranges are words for the reader: an entry has no limits that code could
  // check. Many properties replace a setting of the clip, its style or its grade, but only while
  // they are keyed. Fractions can matter even for counts: 2.5 repeater copies means a third copy
  // half way through its fade.
  static constexpr rec::EnumValue values[] = {
      {"x", "Left edge (0–1 of canvas width)."},
      {"y", "Top edge (0–1 of canvas height)."},
      {"width", "Width (0–1 of canvas width)."},
      {"height", "Height (0–1 of canvas height)."},
      {"rotation", "Rotation in degrees."},
      {"opacity", "Opacity, 0–1."},
      {"scale", "Uniform scale around the centre (1 = as placed)."},
      {"progress", "Draw-on / reveal amount, 0–1 (shape strokes, arcs, text reveal, generators)."},
      {"blur", "Horizontal motion-blur strength in canvas pixels at 1080p."},
      {"rotate_x", "3D tilt around the horizontal axis, degrees."},
      {"rotate_y", "3D tilt around the vertical axis, degrees."},
      {"z", "Depth, px at 1080p (+ = farther from the viewer; parallax and camera moves)."},
      {"reveal", "How much of the layer its reveal mask shows, 0–1 (1 = all; see `Clip::reveal`)."},
      {"glitch", "Glitch strength, 0–1 (colour split and jitter)."},
      {"focus", "Depth of field blur, px at 1080p (0 = sharp; see `Transform::focus`)."},
      {"focus_x", "Focus point across the layer, 0–1."},
      {"focus_y", "Focus point down the layer, 0–1."},
      {"shake",
       "Camera-shake strength, px at 1080p: the layer jitters by about this much\n(key it up on an "
       "impact and back to 0)."},
      {"tracking", "Text letter spacing, in em (replaces the style's while keyed)."},
      {"weight", "Text weight, 100–900 (replaces the style's while keyed)."},
      {"pan_x",
       "Which part of a covered video shows across, −1 (left) to 1 (right): the frame\nfollowing a "
       "speaker (replaces the content fit's `x` while keyed)."},
      {"pan_y", "Which part of a covered video shows down, −1 (top) to 1 (bottom)."},
      {"blur_ramp_amount",
       "Blur ramp: the blur at its far end, px at 1080p (see `Clip::blur_ramp`)."},
      {"blur_ramp_start", "Blur ramp: where the blur begins, 0–1 of the layer."},
      {"blur_ramp_end", "Blur ramp: where it's strongest, 0–1 of the layer."},
      {"blur_ramp_angle", "Blur ramp: its direction, degrees (0 = left → right)."},
      {"trim_start",
       "Where a shape's drawn outline starts, 0–1 of its length (replaces the trim's)."},
      {"trim_end", "Where a shape's drawn outline ends, 0–1 of its length."},
      {"trim_offset", "Turns a shape's drawn outline round its path, −1–1."},
      {"path_offset", "Where text on a path sits along it, 0–1 (slides the words along the path)."},
      {"motion_progress",
       "How far along its motion path a layer is, 0–1 (replaces the path's own timing)."},
      {"crop_left",
       "Crop from the left edge, 0–0.95 of the picture (replaces the crop's while keyed)."},
      {"crop_top", "Crop from the top edge, 0–0.95 of the picture."},
      {"crop_right", "Crop from the right edge, 0–0.95 of the picture."},
      {"crop_bottom", "Crop from the bottom edge, 0–0.95 of the picture."},
      {"frame_padding",
       "The frame's space around a video, 0–0.4 of the canvas (replaces the frame's)."},
      {"frame_corners",
       "The frame's rounded corners, px at 1080p (replaces the frame's one radius)."},
      {"exposure",
       "Colour: exposure, −100…100 (replaces the grade's while keyed, as the next five do)."},
      {"contrast", "Colour: contrast, −100…100."},
      {"saturation", "Colour: saturation, −100…100 (−100 = black and white)."},
      {"temperature", "Colour: temperature, −100 (cooler) to 100 (warmer)."},
      {"vignette", "Colour: darkened corners, 0–100."},
      {"look_blur", "Colour: the look's blur, px at 1080p (0–40): a blur in or out."},
      {"device_open", "A laptop device's lid: how far it is open, 0–180° (replaces the device's)."},
      {"gradient_angle",
       "A shape's gradient: its direction, degrees (replaces the gradient's angle)."},
      {"gradient_shift",
       "A shape's gradient slid along its direction, −2–2 of its length (a sheen sweeping\nacross; "
       "0 = where it is built)."},
      {"gradient_hue", "A shape's gradient colours turned round the colour wheel, degrees."},
      {"volume",
       "Sound level, 0–2 (1 = unchanged; replaces the clip's volume while keyed): the\nvolume line "
       "on the clip."},
      {"balance", "Sound balance, −1 (left) to 1 (right) (replaces the clip's while keyed)."},
      {"repeater_copies", "Repeater: how many copies, 0–36 (a fraction fades the last one in)."},
      {"repeater_offset_x", "Repeater: each copy's move across, px at 1080p."},
      {"repeater_offset_y", "Repeater: each copy's move down, px at 1080p."},
      {"repeater_rotation", "Repeater: each copy's turn, degrees."},
      {"repeater_scale", "Repeater: each copy's size against the one before, 0.05–4."},
      {"repeater_opacity", "Repeater: the last copy's opacity, 0–1."},
      {"focus_sharp",
       "Focus: how big the sharp area is, 0–1 (Band: the stripe's width; Spot: the\nellipse's "
       "size; Lens: the depth that stays sharp). See `Clip::focus`."},
      {"focus_softness", "Focus: how gently sharp turns to blurred, 0–1 (Band and Spot)."},
      {"focus_angle",
       "Focus: the Band's or the Fade's angle, degrees (0 = a level band / left → right)."},
  };
  // Stops the build when a property is added to only one side. It compares the number of entries
  // with anim_prop_count and can't notice two entries in the wrong order.
  static_assert(std::size(values) == anim_prop_count);
  static constexpr auto desc =
      rec::enum_desc<AnimProp>("AnimProp", values, "A property that keyframes can animate.",
                               "qm_core::model::animation::AnimProp");
  return desc;
}

// A keyframe's time counts from the start of its clip, not of the timeline, so the same keys fit
// wherever the clip is placed. The easing belongs to the key where a move begins: with keys A, B
// and C on one property, A's easing shapes the way from A to B, and B's the way from B to C. Keys
// of other properties in between play no part.
const rec::RecordDesc& describe(const Keyframe*) {
  // Property, time and value must be given. Easing and locked may be missing and then take their
  // defaults, and skip_false leaves locked out of the written form while it is false.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Keyframe::property>("property", rec::required, "The animated property."),
      rec::field<&Keyframe::time>("time", rec::required, "Time from the clip's start."),
      rec::field<&Keyframe::value>("value", rec::required, "The value at that time."),
      rec::field<&Keyframe::easing>(
          "easing", rec::defaulted,
          "How the value travels to the next keyframe of the same property."),
      rec::field<&Keyframe::locked>(
          "locked", rec::defaulted,
          "Locked (`keyframe_lock`): it can't be moved, changed or deleted until unlocked.",
          rec::skip_false),
  };
  // Has a help text of its own and no record_variant flag, because a keyframe stands alone and is
  // not an alternative of a variant like the easing and expression records.
  static constexpr rec::RecordDesc desc{"Keyframe", fields, "A value at a time inside a clip.",
                                        "qm_core::model::animation::Keyframe"};
  return desc;
}

}  // namespace qm_core::model::animation
