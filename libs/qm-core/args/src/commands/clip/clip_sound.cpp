/*
 * Holds the constant descriptions of four commands on clips' sound: balance and channels, voice,
 * room and crossfade. The describe overloads are told apart by their pointer argument, which is
 * unnamed and never read, so a null pointer of the right type is enough to pick one. Each call
 * returns a reference to the same static record, which in turn is built from a static field table,
 * so the result stays valid for the whole run. The tables describe the commands and change no clip
 * themselves.
 */
#include "qm/core/commands/clip/clip_sound.hpp"

namespace qm_core::commands::clip::clip_sound {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetBalance*) {
  using T = ClipSetBalance;
  // A row ties a member to its text name through a member pointer. Renaming the member breaks the
  // build here, but the compiler does not notice when the text name or the description falls out
  // of step.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::balance>("balance", rec::optional_defaulted,
                              "−1 (left) to 1 (right); left out keeps it. Keys take it with "
                              "`keyframe_set\nproperty: balance`."),
      rec::field<&T::channels>("channels", rec::optional_defaulted,
                               "stereo (as recorded), left, right, mono or swap; left out keeps "
                               "it."),
  };
  // Neighbouring literals are joined with nothing added between them, so the spaces and `\n` at
  // the seams must survive any rewrapping.
  static constexpr rec::RecordDesc desc{
      "ClipSetBalance", fields,
      "Balance and channel fixes for clips' sound: where it sits between left and "
      "right,\nand which of its channels are heard (a microphone recorded on one side only: "
      "`left`\nor `right` puts it on both; `mono` mixes the two; `swap` trades them).",
      "qm_core::commands::clip::clip_sound::ClipSetBalance"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetVoice*) {
  using T = ClipSetVoice;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      // Needed in the array form: a null there takes it all off.
      rec::field<&T::voice>("voice", rec::optional, "The voice sound, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetVoice", fields,
      "A clip's voice sound: `enhance` (0–1) cleans and fills out a recording, "
      "`dereverb`\n(0–1) takes room echo off, and a preset (clear_voice, podcast, warm, bright, "
      "radio,\ntelephone) at an `amount` sets the equaliser, compressor and clean-up; "
      "`preset:\ncustom` with `custom` values sets them one by one. `character` is the voice "
      "changer\n(deep, high, chipmunk, monster, robot, megaphone, echo) at `character_amount` "
      "(0–1).\n`voice: null` takes it all off.",
      "qm_core::commands::clip::clip_sound::ClipSetVoice"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetSpace*) {
  using T = ClipSetSpace;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      // Needed in the array form: a null there takes it off.
      rec::field<&T::space>("space", rec::optional, "The room, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetSpace", fields,
      "Puts clips' sound in a room (reverb): room, hall or plate, and how much of it "
      "is\nheard (`mix`, 0–1). `space: null` takes it off.",
      "qm_core::commands::clip::clip_sound::ClipSetSpace"};
  return desc;
}

// With clips A, B and C on a lane, the ids of B and C ask for the cuts A/B and B/C. A duration of
// 1 000 000 µs on a cut at 10 s means both are heard from 9.5 to 10.5 s, so each clip needs 0.5 s
// of sound beyond the cut.
const rec::RecordDesc& describe(const ClipSetCrossfade*) {
  using T = ClipSetCrossfade;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "The later clip of each pair."),
      rec::field<&T::duration>("duration", rec::required,
                               "How long both are heard, µs (0 = a plain cut; at most 5 s)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetCrossfade", fields,
      "A crossfade between each clip and the one just before it on its lane: both are "
      "heard\nacross the cut for `duration` (half each side). It uses sound the clips have "
      "beyond\nthe cut (trimmed-off parts), and is shorter where there is less. 0 takes it off.",
      "qm_core::commands::clip::clip_sound::ClipSetCrossfade"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_sound
