/*
 * Describes, as constant tables, the commands that lock keyframes, stagger layers, repeat a layer
 * and set a track matte. The four commands take a required `clip_ids` list, while KeyRef is a
 * small record that names one keyframe by property and time. How a field is declared sets what
 * leaving it out means: a required one must be given, a defaulted one falls back to its default,
 * and an optional one can be absent. Each describe builds its table and record as static constants
 * and hands out a reference, so callers share one instance and must not expect a copy.
 */
#include "qm/core/commands/clip/motion_tools.hpp"

namespace qm_core::commands::clip::motion_tools {

namespace rec = qm_core::rec;

// A key has no identifier of its own, so the pair of property and time has to match an existing
// key. The time counts from the clip's start: in a clip that begins at 2 s, 500000 µs names the
// key seen at 2.5 s on the timeline at normal speed.
const rec::RecordDesc& describe(const KeyRef*) {
  using T = KeyRef;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::property>("property", rec::required, "The property."),
      rec::field<&T::time>("time", rec::required, "Its time, µs from the clip's start."),
  };
  static constexpr rec::RecordDesc desc{
      "KeyRef", fields, "A keyframe named by its property and time (µs from the clip's start).",
      "qm_core::commands::clip::motion_tools::KeyRef"};
  return desc;
}

const rec::RecordDesc& describe(const KeyframeLock*) {
  using T = KeyframeLock;
  // A KeyRef carries no clip, so `keys` cannot tell one listed layer from another. Leaving `keys`
  // out widens the command to every keyframe of the layers. `locked` defaults to true, so
  // unlocking needs an explicit false.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers."),
      rec::field<&T::keys>("keys", rec::optional_defaulted, "The keyframes (default: all of them).",
                           rec::skip_none),
      rec::field<&T::locked>("locked", rec::defaulted, "true (default) locks; false unlocks."),
  };
  static constexpr rec::RecordDesc desc{
      "KeyframeLock", fields,
      "Locks or unlocks keyframes: a locked keyframe can't be moved, changed or "
      "deleted\n(by drags, presets, batch edits or agents) until it's unlocked. `keys` left "
      "out:\nevery keyframe of the layers. Agents get `PropertyLocked` when an edit would "
      "change\na locked keyframe; trims, splits and speed changes still carry them with the "
      "clip.",
      "qm_core::commands::clip::motion_tools::KeyframeLock"};
  return desc;
}

const rec::EnumDesc& describe(const StaggerBy*) {
  // The two choices differ in what happens to the layer's length. With `start`, a 5 s layer that
  // begins 0.4 s later keeps its end and so lasts 4.6 s; with `keys` it still lasts 5 s and only
  // its keyframes shift.
  static constexpr rec::EnumValue values[] = {
      {"start",
       "Each layer starts later (its end stays): its In and keyframes play later too, so\nthe "
       "layers come in one after another and leave together."},
      {"keys", "Each layer's keyframes move later; the layers keep their place on the timeline."},
  };
  static constexpr auto desc =
      rec::enum_desc<StaggerBy>("StaggerBy", values, "How `stagger_apply` offsets the layers.",
                                "qm_core::commands::clip::motion_tools::StaggerBy");
  return desc;
}

const rec::RecordDesc& describe(const StaggerApply*) {
  using T = StaggerApply;
  // The delay grows with a layer's place in `order`, not with its place on the timeline. With an
  // offset of 200000 µs and `forward`, three layers are delayed by 0, 200000 and 400000 µs;
  // `reverse` gives the last listed layer the 0. `seed` matters only for `random`, where the same
  // seed gives the same shuffle.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers, in order."),
      rec::field<&T::offset>("offset", rec::required,
                             "Time between one layer and the next, µs (0–10 s)."),
      rec::field<&T::order>("order", rec::defaulted, "Which comes first."),
      rec::field<&T::seed>("seed", rec::defaulted, "For `random`: the shuffle's seed."),
      rec::field<&T::by>("by", rec::defaulted, "Start (default) or keys."),
  };
  static constexpr rec::RecordDesc desc{
      "StaggerApply", fields,
      "Staggers several layers: the first keeps its timing, the next is `offset` later,\nthe "
      "one after `2 × offset`, and so on, in `order` (`forward` as listed, `reverse`,\n`center` "
      "from the middle out, `random`, stable for a `seed`). `by: start` (default)\nstarts each "
      "layer later and keeps its end, so entrances cascade; `by: keys` moves\neach layer's "
      "keyframes instead. One undo step. List the layers in the order they\nshould come in "
      "(the editor sends them as they read on the canvas, top to bottom,\nleft to right).",
      "qm_core::commands::clip::motion_tools::StaggerApply"};
  return desc;
}

const rec::RecordDesc& describe(const RepeaterSet*) {
  using T = RepeaterSet;
  // A local constant can be used inside the static table below because it is constexpr, so its
  // value is known at compile time.
  constexpr auto opt = rec::optional_defaulted;
  // The setting fields are optional so that a call can change one and keep the rest, which is why
  // the defaults for a new repeater stand in the summary and not beside each field. `copies`
  // leaves out the layer itself: 3 copies show four in all. `scale` compounds from copy to copy,
  // so 0.5 gives 0.5, 0.25 and 0.125. `remove` is a plain flag, since leaving a setting out means
  // keep.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers to change."),
      rec::field<&T::copies>("copies", opt, "Copies besides the layer, 0–36.", rec::skip_none),
      rec::field<&T::offset_x>(
          "offset_x", opt, "Each copy's move across, px at 1080p (−4000–4000).", rec::skip_none),
      rec::field<&T::offset_y>("offset_y", opt, "Each copy's move down, px at 1080p (−4000–4000).",
                               rec::skip_none),
      rec::field<&T::rotation>("rotation", opt, "Each copy's turn, degrees (−360–360).",
                               rec::skip_none),
      rec::field<&T::scale>("scale", opt,
                            "Each copy's size against the one before, 0.05–4 (1 = the same).",
                            rec::skip_none),
      rec::field<&T::end_opacity>("end_opacity", opt, "The last copy's opacity, 0–1 (1 = no fade).",
                                  rec::skip_none),
      rec::field<&T::order>("order", opt, "Copies under the layer (default) or over it.",
                            rec::skip_none),
      rec::field<&T::remove>("remove", rec::defaulted, "Takes the repeater off.", rec::skip_false),
  };
  // The ranges and defaults in these strings are text and not values passed to the descriptor, so
  // a changed limit has to be changed in the words too. With the stated defaults, the three copies
  // stand 80, 160 and 240 px from the layer.
  static constexpr rec::RecordDesc desc{
      "RepeaterSet", fields,
      "Sets, changes or removes a repeater: copies of the layer, each one step further "
      "than\nthe one before. Each step moves it by `offset_x`, `offset_y` (px at 1080p, "
      "turned\nwith the copies), turns it by `rotation` degrees and scales it by `scale`; "
      "their\nopacity fades evenly to `end_opacity` at the last copy. An offset with a turn "
      "makes a\ncircle or spiral (12 copies, 30°: a full ring). Fields left out keep their "
      "value (a\nnew repeater: 3 copies, 80 px apart, under the layer). Key "
      "`repeater_copies`,\n`repeater_offset_x`, `repeater_offset_y`, `repeater_rotation`, "
      "`repeater_scale` or\n`repeater_opacity` with `keyframe_set` to animate it (copies 0 → 8 "
      "fans them out; a\nfractional count fades the last copy in). Graphics only (text, shapes, "
      "pictures,\ncode, generators), not video.",
      "qm_core::commands::clip::motion_tools::RepeaterSet"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetMatte*) {
  using T = ClipSetMatte;
  // `mode` is plain `optional` while `source` is `optional_defaulted`, because absence means
  // different things: no mode ends the matte, but no source means the layer just above that plays
  // at the same time.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers to change."),
      // Needed in the array form: a null there takes the matte off.
      rec::field<&T::mode>("mode", rec::optional, "How the matte is read; null removes it."),
      rec::field<&T::source>("source", rec::optional_defaulted,
                             "The matte layer (default: the layer just above).", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetMatte", fields,
      "Sets or removes a track matte: another layer shapes where this one shows. `mode`\n"
      "`alpha` shows the layer where the matte is, `alpha_inverted` where it isn't, `luma`\n"
      "where it's bright, `luma_inverted` where it's dark; `null` takes the matte off.\n"
      "`source` is the matte layer; left out, the layer just above that plays at the "
      "same\ntime. The matte layer is hidden (it only shapes this one; several layers can "
      "share\nit). Text over a photo: put the photo under the text, matte `alpha` from the "
      "text.",
      "qm_core::commands::clip::motion_tools::ClipSetMatte"};
  return desc;
}

}  // namespace qm_core::commands::clip::motion_tools
