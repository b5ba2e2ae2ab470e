/*
 * Describes the commands that set how clips sound and play: noise removal, ducking, fades,
 * looping, mute, pitch and volume. Each has its own `describe` overload, chosen by the pointer
 * type, and takes a list of clips, so one call can change several. A command with a single setting
 * requires it; those with more let the caller leave some out. Times are in microseconds.
 */
#include "qm/core/commands/clip/clip_set_audio.hpp"

namespace qm_core::commands::clip::clip_set_audio {

namespace rec = qm_core::rec;
using rec::optional_defaulted;
using rec::required;

const rec::RecordDesc& describe(const ClipSetDenoise*) {
  using T = ClipSetDenoise;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::amount>("amount", required, "0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetDenoise", fields,
      "Noise removal on a clip's sound: 0 (off) to 1 (fully). 0.8 cleans a voice without\n"
      "sounding processed.",
      "qm_core::commands::clip::clip_set_audio::ClipSetDenoise"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetDuck*) {
  using T = ClipSetDuck;
  // For `dip` and `back`, 0 does not mean instant. It selects the usual timing, 250000 µs for the
  // dip and 500000 µs for the return, while leaving the field out keeps what the clip has. Other
  // values start at 50000 µs and end at 2000000 for `dip` but 3000000 for `back`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::duck>("duck", required, "0–1."),
      rec::field<&T::under>(
          "under", optional_defaulted,
          "What it ducks under: voice (default), effects or both. Omitted keeps it."),
      rec::field<&T::dip>(
          "dip", optional_defaulted,
          "How long the dip takes before the voice, µs (50 ms to 2 s; 0 = the usual quarter\n"
          "second). Omitted keeps it."),
      rec::field<&T::back>(
          "back", optional_defaulted,
          "How long it takes to come back after the voice, µs (50 ms to 3 s; 0 = the usual\n"
          "half second). Omitted keeps it."),
  };
  // The scale runs against that of volume: here 1 is silent under a voice and 0 changes nothing,
  // while a volume of 0 is silent.
  static constexpr rec::RecordDesc desc{
      "ClipSetDuck", fields,
      "Music ducking: how much quieter the clip gets while someone speaks (voiceover,\n"
      "microphone), 0 (off) to 1 (silent). 0.65 is a good bed under a voice.",
      "qm_core::commands::clip::clip_set_audio::ClipSetDuck"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetFades*) {
  using T = ClipSetFades;
  // Each setting can be left out by itself, so sending only `fade_in` leaves the fade-out and the
  // curve as they were. There is one `shape` for both fades, so they cannot follow different
  // curves.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::fade_in>("fade_in", optional_defaulted,
                              "Fade-in length in µs (left as is when missing)."),
      rec::field<&T::fade_out>("fade_out", optional_defaulted,
                               "Fade-out length in µs (left as is when missing)."),
      rec::field<&T::shape>(
          "shape", optional_defaulted,
          "The curve both fades follow: smooth (even in loudness), even (a straight line)\n"
          "or fast (quick at first). Left as is when missing."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetFades", fields,
      "Fades a clip's sound (or a color layer's strength) in at its start and out at its end.",
      "qm_core::commands::clip::clip_set_audio::ClipSetFades"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetLoop*) {
  using T = ClipSetLoop;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::looped>("looped", required, "Loop (true) or play once (false)."),
  };
  // Turning looping off can change a clip's length. A clip dragged out to 12 s over 5 s of media
  // plays it twice and then 2 s more; with looping off it shrinks to the 5 s it has.
  static constexpr rec::RecordDesc desc{
      "ClipSetLoop", fields,
      "Turns looping on or off. A looped clip repeats its media, so its end can be\n"
      "dragged past the media's length; turning it off shortens a clip that ran past.",
      "qm_core::commands::clip::clip_set_audio::ClipSetLoop"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetMuted*) {
  using T = ClipSetMuted;
  // `muted` states the result and does not toggle, so sending true twice still leaves the clips
  // muted.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::muted>("muted", required, "Mute (true) or unmute (false)."),
  };
  static constexpr rec::RecordDesc desc{"ClipSetMuted", fields, "Mutes or unmutes clips.",
                                        "qm_core::commands::clip::clip_set_audio::ClipSetMuted"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetPitch*) {
  using T = ClipSetPitch;
  // Neither setting is required, so either can be sent without the other. `semitones` counts from
  // the recorded pitch, not from the current one: 12 is one octave up, twice the frequency, and
  // sending 12 again adds nothing.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::semitones>("semitones", optional_defaulted,
                                "−12 to 12 semitones (0 = as recorded).", rec::skip_none),
      rec::field<&T::keep_pitch>("keep_pitch", optional_defaulted, "Speed changes keep the pitch.",
                                 rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetPitch", fields,
      "A clip's pitch: up or down in semitones (its length stays), and whether a speed\n"
      "change keeps the pitch.",
      "qm_core::commands::clip::clip_set_audio::ClipSetPitch"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetVolume*) {
  using T = ClipSetVolume;
  // The volume is a multiplier on the original sound, not on the current volume, so sending 2
  // twice gives double, not four times.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to change."),
      rec::field<&T::volume>("volume", required, "Volume, 0–2."),
  };
  static constexpr rec::RecordDesc desc{"ClipSetVolume", fields,
                                        "Sets clip volume (0 = silent, 1 = original, 2 = double).",
                                        "qm_core::commands::clip::clip_set_audio::ClipSetVolume"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_audio
