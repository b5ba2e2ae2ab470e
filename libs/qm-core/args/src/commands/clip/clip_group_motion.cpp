/*
 * Describes commands that treat a group of clips as one object, covering its motion, keyframes,
 * entrances and exits, masks and camera angles, along with two looks for layers, bloom and
 * material. Two of the types are values that other commands carry: a mask window and the multicam
 * settings. Units differ by field: positions are shares of the canvas, depth and radii are pixels
 * at 1080p, and times count either from the group's start or on the timeline.
 */
#include "qm/core/commands/clip/clip_group_motion.hpp"

namespace qm_core::commands::clip::clip_group_motion {

namespace rec = qm_core::rec;
using rec::defaulted;
using rec::optional_defaulted;
using rec::required;

const rec::RecordDesc& describe(const ClipGroupSetMotion*) {
  using T = ClipGroupSetMotion;
  // `x` and `y` are offsets from where the layers are: `x` 0.25 moves the group across by a
  // quarter of the canvas, 480 px when that is 1920 px wide. `pivot` is a place on the canvas
  // instead. A field left out means no change, so clearing needs the separate switches
  // `center_pivot` and `reset`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::x>(
          "x", optional_defaulted,
          "Moved across by this share of the canvas width (0 = where its layers are)."),
      rec::field<&T::y>("y", optional_defaulted, "Moved down by this share of the canvas height."),
      rec::field<&T::scale>("scale", optional_defaulted, "Size, 1 = as built."),
      rec::field<&T::rotation>("rotation", optional_defaulted, "Turn, degrees clockwise."),
      rec::field<&T::opacity>("opacity", optional_defaulted,
                              "Opacity 0–1, on top of each layer's own."),
      rec::field<&T::rotate_x>(
          "rotate_x", optional_defaulted,
          "Turns the whole group in 3D about its pivot, degrees round the horizontal axis:\n"
          "its layers swing round as one solid thing and draw nearest last."),
      rec::field<&T::rotate_y>(
          "rotate_y", optional_defaulted,
          "Turns it in 3D, degrees round the vertical axis (a gem or a box turning)."),
      rec::field<&T::z>("z", optional_defaulted, "Moves it in depth, px at 1080p (+ = farther)."),
      rec::field<&T::pivot>("pivot", optional_defaulted,
                            "Where it turns and scales around, 0–1 of the canvas across and down."),
      rec::field<&T::center_pivot>("center_pivot", defaulted,
                                   "Puts the pivot back in the middle of the group's layers."),
      rec::field<&T::reset>("reset", defaulted, "Takes all of the group's motion off, keys too."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupSetMotion", fields,
      "Moves, turns, scales or fades a group (or a sub-group) as one. Its layers keep their own\n"
      "places and animation inside it; `x` and `y` are how far the group is moved from where its\n"
      "layers are. Give only what changes. Animate it with `clip_group_keyframes`.",
      "qm_core::commands::clip::clip_group_motion::ClipGroupSetMotion"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupKeyframes*) {
  using T = ClipGroupKeyframes;
  // Each call replaces the keys of one property, so adding a key means sending the existing ones
  // again. With the group's earliest layer at 10 s on the timeline, a key at 2 s plays at 12 s.
  // `pivot` is not among the properties listed for keys.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::property>("property", required,
                               "x, y, scale, rotation, opacity, rotate_x, rotate_y or z."),
      rec::field<&T::keys>("keys", required, "Its keyframes, in any order."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupKeyframes", fields,
      "Replaces a group's keyframes for one property: x, y, scale, rotation, opacity, or (the\n"
      "group turning in 3D as one solid thing) rotate_x, rotate_y, z (empty removes that\n"
      "animation). Times are from the group's start, its earliest layer.",
      "qm_core::commands::clip::clip_group_motion::ClipGroupKeyframes"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupInOut*) {
  using T = ClipGroupInOut;
  // The motion is picked by its display name, so `name` has to match the item's label. `kind`
  // selects the slot: "Pop" as an entrance replaces an earlier entrance and leaves the exit alone.
  // The two string pieces in the `name` help join without a line break.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::kind>("kind", required, "`entrance`, `exit` or `emphasis`."),
      rec::field<&T::name>("name", optional_defaulted,
                           "The item's name in Effects › Motion (\"Slide up\", \"Pop\", \"Fade\"); "
                           "null takes it off."),
      rec::field<&T::length>("length", optional_defaulted, "How long it takes, µs."),
  };
  // The item plays through the group's own motion keys, so replacing those keys with
  // `clip_group_keyframes` can alter or remove it.
  static constexpr rec::RecordDesc desc{
      "ClipGroupInOut", fields,
      "Sets a group's In & Out (Adjust › In & Out on a group): an entrance, exit or emphasis\n"
      "from Effects › Motion played by the whole group as one, through its own motion keys.\n"
      "One of each kind: a new pick replaces the last one's keys; `name: null` takes it off.\n"
      "`length` is how long it takes (µs, default about half a second).",
      "qm_core::commands::clip::clip_group_motion::ClipGroupInOut"};
  return desc;
}

const rec::RecordDesc& describe(const GroupWindow*) {
  using T = GroupWindow;
  // Width and height are shares of different canvas sides, so equal numbers don't make a square:
  // 0.5 by 0.5 on a 1920 by 1080 canvas is 960 by 540. Position and size are required, while
  // shape, edge softness and the rest may be left out.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::shape>("shape", defaulted, "rectangle (default) or ellipse."),
      rec::field<&T::x>("x", required, "Left edge, 0–1 of the canvas width."),
      rec::field<&T::y>("y", required, "Top edge, 0–1 of the canvas height."),
      rec::field<&T::width>("width", required, "Width, 0–1 of the canvas width."),
      rec::field<&T::height>("height", required, "Height, 0–1 of the canvas height."),
      rec::field<&T::radius>("radius", defaulted, "Rounded corners, px at 1080p (rectangle)."),
      rec::field<&T::feather>("feather", defaulted, "Soft edge, px at 1080p."),
      rec::field<&T::rotation>("rotation", defaulted, "Turn, degrees clockwise about its middle."),
      rec::field<&T::invert>("invert", defaulted, "Shows what is outside the window instead."),
      rec::field<&T::follow>(
          "follow", optional_defaulted,
          "Moves with the group's own motion (default true); false leaves the window where\n"
          "it is while the group moves behind it."),
  };
  static constexpr rec::RecordDesc desc{
      "GroupWindow", fields, "The window of a group's mask (0–1 of the canvas; px at 1080p).",
      "qm_core::commands::clip::clip_group_motion::GroupWindow"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupSetMask*) {
  using T = ClipGroupSetMask;
  // Null is a real request here, the one that takes the window off, so it must not be treated as
  // bad input.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::mask>("mask", optional_defaulted, "The window, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupSetMask", fields,
      "A group's mask: a window on the canvas that clips everything in the group (or a\n"
      "sub-group), like a card that hides what overflows. Give `mask: null` to take it off.",
      "qm_core::commands::clip::clip_group_motion::ClipGroupSetMask"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupSetMasks*) {
  using T = ClipGroupSetMasks;
  // The list is replaced as a whole, so changing one mask means sending them all. The field is
  // required, which keeps removal explicit: it takes an empty list, not a missing one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::masks>("masks", required, "Its masks, top to bottom."),
  };
  // These masks hold still while the group moves, the reverse of the window mask, whose `follow`
  // is true by default. A point at (0.5, 0.5) is the middle of the canvas, not of the group.
  static constexpr rec::RecordDesc desc{
      "ClipGroupSetMasks", fields,
      "A group's drawn masks (Adjust › Mask on a group): the whole list each time, an empty\n"
      "list removes them. Each is a layer mask (see `clip_set_masks`) whose points are 0–1 of\n"
      "the canvas (x across, y down) and whose key times count from the group's start. They\n"
      "show only part of everything in the group and hold still while the group's own\n"
      "motion moves it, so animating the group passes it through the mask.",
      "qm_core::commands::clip::clip_group_motion::ClipGroupSetMasks"};
  return desc;
}

const rec::RecordDesc& describe(const MulticamSettings*) {
  using T = MulticamSettings;
  // Angle numbers are positions in `angles`, so reordering that list changes what `cuts` and
  // `audio` point at. With cuts `{3000000, 1}` and `{5000000, 0}`, the second recording shows from
  // 3 s to 5 s of the group and the first one after that. Leaving out `audio` doesn't mean
  // silence: all angles are heard.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::angles>(
          "angles", optional_defaulted,
          "The angles: recordings in the group (media ids), angle 0 first. Default: every\n"
          "recording in it, top layer first."),
      rec::field<&T::cuts>(
          "cuts", defaulted,
          "Where the angle shown changes: `{time (µs from the group's start), angle}`."),
      rec::field<&T::audio>("audio", optional_defaulted,
                            "The one angle heard (none: every angle's sound)."),
  };
  static constexpr rec::RecordDesc desc{
      "MulticamSettings", fields, "A multicam group's settings.",
      "qm_core::commands::clip::clip_group_motion::MulticamSettings"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupMulticam*) {
  using T = ClipGroupMulticam;
  // A null `multicam` turns the feature off, which differs from settings without `angles`, where
  // every recording in the group is used.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::multicam>("multicam", optional_defaulted,
                               "The angles and where they switch, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupMulticam", fields,
      "Multicam (Group › Multicam): a group whose recordings are camera angles of the same\n"
      "moment shows one angle at a time. `multicam: null` turns it off.",
      "qm_core::commands::clip::clip_group_motion::ClipGroupMulticam"};
  return desc;
}

const rec::RecordDesc& describe(const MulticamSwitch*) {
  using T = MulticamSwitch;
  // `time` is on the timeline, while the cuts in the settings count from the group's start: for a
  // group starting at 10 s, a switch at 12 s matches a cut at 2 s.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The multicam group."),
      rec::field<&T::time>("time", required, "Timeline time, µs."),
      rec::field<&T::angle>("angle", required, "The angle (0-based)."),
  };
  // At 30 frames a second a frame lasts about 33333 µs, so a switch 20000 µs from an existing cut
  // takes its place and doesn't leave a very short shot between them.
  static constexpr rec::RecordDesc desc{
      "MulticamSwitch", fields,
      "Multicam: show angle `angle` of group `group_id` from timeline time `time` on (a cut\n"
      "within a frame of it is replaced).",
      "qm_core::commands::clip::clip_group_motion::MulticamSwitch"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetBloom*) {
  using T = ClipSetBloom;
  // One bloom value goes to all the listed layers. The `threshold` named in the help is part of
  // that value, not a field of this record.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "The layers."),
      rec::field<&T::bloom>("bloom", optional_defaulted, "The bloom, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetBloom", fields,
      "Bloom on layers: what is brighter than `threshold` glows out past the layer's edges\n"
      "(a gem's highlights, neon, a lit screen). `bloom: null` takes it off.",
      "qm_core::commands::clip::clip_group_motion::ClipSetBloom"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetMaterial*) {
  using T = ClipSetMaterial;
  // With no light in the scene a material changes nothing on screen, so an unchanged picture
  // doesn't mean the command failed. Null leaves the layer lit but without the highlight.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "The layers."),
      rec::field<&T::material>("material", optional_defaulted, "The material, or null for matte."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetMaterial", fields,
      "A layer's material under scene lights (`clip_add_light`): besides being lit, it shines\n"
      "the light back as a highlight that moves across it as the layer or the light turns.\n"
      "`material: null` makes it matte again. Without a light in the scene it changes nothing.",
      "qm_core::commands::clip::clip_group_motion::ClipSetMaterial"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_group_motion
