/*
 * Describes five commands that change how a clip is timed or drawn: speed, slow-motion look,
 * stabilizing, lens correction and enhance. Each takes a list of clip_ids and one main value, and
 * each describe returns its own static record. In the last three a null main value takes the
 * effect off, so that field is optional but must hold its place in the array form. Smooth slow
 * motion and stabilizing rest on background work and have a fallback look until it's done.
 */
#include "qm/core/commands/clip/clip_set_speed.hpp"

namespace qm_core::commands::clip::clip_set_speed {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetSpeed*) {
  using T = ClipSetSpeed;
  // speed is absolute, not a factor on the present one: sending 2 twice still gives 2.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::speed>("speed", rec::required, "New speed, 0.1–16 (1 = normal)."),
  };
  // A 10 s stretch of source takes 5 s at speed 2 and 20 s at 0.5. Slowing down is what can run
  // into the next clip, and the command is then refused.
  static constexpr rec::RecordDesc desc{
      "ClipSetSpeed", fields,
      "Changes playback speed. The clip's length on the timeline changes to match\n(2× plays "
      "the same source in half the time); refused if it would overlap a neighbour.",
      "qm_core::commands::clip::clip_set_speed::ClipSetSpeed"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetSlowMotion*) {
  using T = ClipSetSlowMotion;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::slow_motion>("slow_motion", rec::required, "blend, frames or smooth."),
  };
  // A moment a quarter of the way from one source frame to the next is mixed 75% and 25% by
  // `blend`, shows the first frame under `frames`, and gets a computed picture under `smooth`.
  static constexpr rec::RecordDesc desc{
      "ClipSetSlowMotion", fields,
      "How clips played slower than their own frames look: `blend` (the two nearest "
      "frames\nmixed by where between them it is, the default), `frames` (each frame held "
      "until the\nnext: stepped, as filmed) or `smooth` (in-between frames made by optical "
      "flow: the\nsmoothest; the flow is found once in the background for the slowed "
      "stretches, and\nuntil then the clip plays as `blend`; an export waits for it).",
      "qm_core::commands::clip::clip_set_speed::ClipSetSlowMotion"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetStabilize*) {
  using T = ClipSetStabilize;
  // Absence is read in two ways here: a missing or null strength switches stabilizing off, while a
  // missing mode or target leaves the clip's own. A call that means to change just the mode must
  // therefore send strength too.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change (videos)."),
      // Needed in the array form: a null there takes stabilizing off.
      rec::field<&T::strength>("strength", rec::optional, "How strong, 0–1; null: off."),
      rec::field<&T::mode>("mode", rec::optional_defaulted,
                           "smooth, locked or target; left out: unchanged (smooth when it was "
                           "off).",
                           rec::skip_none),
      rec::field<&T::target>("target", rec::optional_defaulted,
                             "Target mode: the part to hold still; left out: unchanged.",
                             rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetStabilize", fields,
      "Stabilize on video clips (Crop › Stabilize): `strength` 0–1 sets how strong (Smooth:\n"
      "a longer stretch of the camera's path evened out; every mode: how far it may zoom "
      "in\nto hide the edges); null takes it off. `mode`: smooth (shake out, moves kept), "
      "locked\n(the camera held still, as on a tripod) or target (one part of the picture held "
      "still:\nset `target`, a box on the video's own picture and the source time it was "
      "drawn at).\nLeft out, `mode` and `target` keep what the clip has. The camera's path, or "
      "the\ntarget's, is found once in the background; until then the clip plays as filmed "
      "(an\nexport waits for it).",
      "qm_core::commands::clip::clip_set_speed::ClipSetStabilize"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetLensCorrection*) {
  using T = ClipSetLensCorrection;
  // 0 and null both mean off, so one state can be written in two ways. The sign picks the kind of
  // bend: 0.3 corrects barrel, −0.3 pincushion.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change (videos and pictures)."),
      // Needed in the array form: a null there takes it off.
      rec::field<&T::amount>(
          "amount", rec::optional,
          "How much, −1–1 (above 0 barrel, below 0 pincushion); null or 0: off."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetLensCorrection", fields,
      "Lens correction on videos and pictures (Crop › Lens correction): `amount` "
      "−1–1\nstraightens a lens's bend. Above 0 takes out barrel distortion (wide lenses, "
      "action\ncameras, phone ultra-wide, webcams), below 0 pincushion; null or 0 takes it off.",
      "qm_core::commands::clip::clip_set_speed::ClipSetLensCorrection"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetEnhance*) {
  using T = ClipSetEnhance;
  // Unlike lens correction, this scale has no negative half: 0 is off and 1 is the strongest.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change (videos and pictures)."),
      // Needed in the array form: a null there takes it off.
      rec::field<&T::amount>("amount", rec::optional,
                             "How much, 0–1 (0.5 is a good start); null or 0: off."),
  };
  // Being drawn in real time in the clip's own pass, it has no background step for an export to
  // wait for.
  static constexpr rec::RecordDesc desc{
      "ClipSetEnhance", fields,
      "Enhance on videos and pictures (Adjust › Color › Enhance): sharpen blurry, soft "
      "or\nlow-resolution footage. `amount` 0–1 makes the picture sharper and cleaner "
      "(less\nnoise), and enlarges it better where it's drawn bigger than its source (720p or "
      "1080p\nin a 4K export): edges stay crisp, text never gets halos. Drawn in real time in "
      "the\nclip's own pass, so preview = export. null or 0: off.",
      "qm_core::commands::clip::clip_set_speed::ClipSetEnhance"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_speed
