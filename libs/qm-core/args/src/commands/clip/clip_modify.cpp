/*
 * Describes the general command for editing clips, with placement, colour, framing, masks, depth,
 * playback and text content in one table. Only the clip ids are required. Each other field can be
 * left out, so a caller sends a small patch instead of a whole clip. Some fields affect each
 * other: turning on `loop` turns `play_once` off and the other way round, and `style` is applied
 * on top of `content`.
 */
#include "qm/core/commands/clip/clip_modify.hpp"

namespace qm_core::commands::clip::clip_modify {

namespace rec = qm_core::rec;
using rec::defaulted;
using rec::optional_defaulted;

// T keeps the member pointers short. Each `&T::` pointer ties an entry to a real member, so
// renaming or removing that member breaks the build here. The quoted name beside it is a separate
// string and stays as written, so the two have to be kept in step by hand.
const rec::RecordDesc& describe(const ClipModify*) {
  using T = ClipModify;
  // A field left out means "keep", so taking something off needs its own signal. Several fields
  // carry an off value: an empty `label`, a neutral `grade`, an all-zero `crop`, contain at the
  // centre for `fit`, `count: 0` for `echo`. `reveal` and `zoom_sync` instead have the partner
  // flags `remove_reveal` and `remove_zoom_sync`, which are `defaulted` and not
  // `optional_defaulted`. A new property that can be taken off needs one of these two ways. When
  // `content` and `style` come together, a new title sent with `{"color": "#FF3366"}` ends up as
  // the new title in that colour.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::x>("x", optional_defaulted, "Left edge."),
      rec::field<&T::y>("y", optional_defaulted, "Top edge."),
      rec::field<&T::width>("width", optional_defaulted, "Width (> 0)."),
      rec::field<&T::height>("height", optional_defaulted, "Height (> 0)."),
      rec::field<&T::rotation>("rotation", optional_defaulted, "Rotation in degrees."),
      rec::field<&T::opacity>("opacity", optional_defaulted, "Opacity, 0–1."),
      rec::field<&T::flip_h>("flip_h", optional_defaulted, "Mirror horizontally."),
      rec::field<&T::flip_v>("flip_v", optional_defaulted, "Mirror vertically."),
      rec::field<&T::label>("label", optional_defaulted,
                            "Label shown on the clip (empty clears it)."),
      rec::field<&T::grade>("grade", optional_defaulted,
                            "Colour grade (video and camera clips); a neutral grade removes it."),
      rec::field<&T::frame>("frame", optional_defaulted,
                            "How a video sits on the canvas (padding, corners, feather, shadow)."),
      rec::field<&T::crop>("crop", optional_defaulted,
                           "Edges cut off the picture; all zeros removes the crop."),
      rec::field<&T::fit>(
          "fit", optional_defaulted,
          "How a video fills its box (Content fit); contain at the centre clears it."),
      rec::field<&T::remove_background>(
          "remove_background", optional_defaulted,
          "Remove background (needs the media's matte; see `media_set_matte`)."),
      rec::field<&T::remove_kind>("remove_kind", optional_defaulted,
                                  "Subject (the matte) or backdrop (a colour keyed out live)."),
      rec::field<&T::backdrop>(
          "backdrop", optional_defaulted,
          "The backdrop colour, similarity, softness and spill. Kept when you switch\n"
          "back to the subject."),
      rec::field<&T::rotate_x>("rotate_x", optional_defaulted,
                               "3D tilt around the horizontal axis, degrees."),
      rec::field<&T::rotate_y>("rotate_y", optional_defaulted,
                               "3D tilt around the vertical axis, degrees."),
      rec::field<&T::z>("z", optional_defaulted,
                        "Depth, px at 1080p (+ = farther; parallax under the project camera)."),
      rec::field<&T::focus>(
          "focus", optional_defaulted,
          "Depth of field blur, px at 1080p (0 = sharp): parts nearer or farther than the\n"
          "focus point blur. Pair with a 3D tilt for a macro focus band."),
      rec::field<&T::focus_x>("focus_x", optional_defaulted, "Focus point across the layer, 0–1."),
      rec::field<&T::focus_y>("focus_y", optional_defaulted, "Focus point down the layer, 0–1."),
      rec::field<&T::reveal>(
          "reveal", optional_defaulted,
          "A reveal mask (wipe, iris, blinds, split, diamond, box); animate `reveal` 0 → 1\n"
          "with keyframes to uncover the layer."),
      rec::field<&T::remove_reveal>("remove_reveal", defaulted, "Takes the reveal mask off."),
      rec::field<&T::reverse>("reverse", optional_defaulted,
                              "Play backwards (video clips; their sound is muted while reversed)."),
      rec::field<&T::loop>(
          "loop", optional_defaulted,
          "Loop: repeat the media to fill the clip (on by default for animated GIF, WebP\n"
          "and APNG). True turns Play once off."),
      rec::field<&T::play_once>(
          "play_once", optional_defaulted,
          "Play once: play the media through once, then hold its last frame for the rest of\n"
          "the clip. True turns Loop off. With neither, a clip longer than its media is\n"
          "shortened to it."),
      rec::field<&T::pivot_x>(
          "pivot_x", optional_defaulted,
          "Pivot across the layer, 0–1 (with `pivot_y`): where it turns and scales around\n"
          "(a rig's joint: shoulder, elbow). 0.5, 0.5 is the centre."),
      rec::field<&T::pivot_y>("pivot_y", optional_defaulted, "Pivot down the layer, 0–1."),
      rec::field<&T::blend>(
          "blend", optional_defaulted,
          "How a video layer mixes with what's under it: `screen` for light leaks, flares\n"
          "and transition overlays on black (black drops out), `multiply` for textures on\n"
          "white, `add` for hot glows, `normal` to cover."),
      rec::field<&T::clip_to_frame>(
          "clip_to_frame", optional_defaulted,
          "Clip to frame: zooms crop inside the recording's frame (true, the default) or\n"
          "enlarge the whole frame over the background (false)."),
      rec::field<&T::echo>("echo", optional_defaulted,
                           "Copies trailing the layer in time; `count: 0` takes them off."),
      rec::field<&T::zoom_sync>("zoom_sync", optional_defaulted,
                                "The webcam follows the zoom (shrinks or grows while zoomed in)."),
      rec::field<&T::remove_zoom_sync>("remove_zoom_sync", defaulted, "Stop following the zoom."),
      rec::field<&T::content>(
          "content", optional_defaulted,
          "New text/shape content (titles, captions, shapes), replacing what's there."),
      rec::field<&T::style>(
          "style", optional_defaulted,
          "Some content fields to change, keeping the rest — e.g.\n"
          "`{\"animator\": {\"unit\": \"word\", \"y\": 40}}`, `{\"color\": \"#FF3366\"}`,\n"
          "`{\"shadow\": null}` (null removes an optional field). Applied after `content`."),
  };
  // On a canvas 1920 px wide, an `x` of 0.25 puts the left edge at 480 px and a `width` of 0.5
  // makes the clip 960 px wide. Not every number uses this unit: `focus_x`, `focus_y`, `pivot_x`
  // and `pivot_y` are fractions of the layer, `z` and `focus` are px at 1080p, and the rotations
  // are degrees. These ranges and units live in the description strings, so a changed limit has to
  // be changed in the text as well.
  static constexpr rec::RecordDesc desc{
      "ClipModify", fields,
      "Changes clip properties. Only the fields given change; the rest stay as they are.\n"
      "Sizes and positions are 0–1 of the canvas.",
      "qm_core::commands::clip::clip_modify::ClipModify"};
  // The descriptor has static storage, so the reference stays valid after the call and repeated
  // calls return the same object.
  return desc;
}

}  // namespace qm_core::commands::clip::clip_modify
