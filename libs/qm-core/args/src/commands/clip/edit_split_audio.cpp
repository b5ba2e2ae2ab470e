/*
 * Describes the command that lets sound and picture change at different moments around a cut, as
 * one static record returned by reference.
 */
#include "qm/core/commands/clip/edit_split_audio.hpp"

namespace qm_core::commands::clip::edit_split_audio {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const EditSplitAudio*) {
  using T = EditSplitAudio;
  // For a cut at 10 s and a lead of 500 000 µs, `j` makes the two sounds meet at 9.5 s and `l` at
  // 10.5 s, while the picture still changes at 10 s. The lead is in microseconds, so the 0.1–3 s
  // range is 100 000 to 3 000 000.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip before the cut."),
      rec::field<&T::kind>("kind", rec::required,
                           "`j` (the next sound comes in early) or `l` (this sound runs on)."),
      rec::field<&T::lead>("lead", rec::optional_defaulted,
                           "How far the sound leads or trails the picture, µs (default 500 000)."),
  };
  static constexpr rec::RecordDesc desc{
      "EditSplitAudio", fields,
      "Makes the cut after `clip_id` a J cut (`kind: \"j\"`, the next clip's sound "
      "starts\n`lead` µs before its picture) or an L cut (`kind: \"l\"`, this clip's sound runs "
      "on\n`lead` µs over the next picture). Both clips' sound moves to clips of its own "
      "first\n(as `clip_extract_audio`), and the two sounds meet at the new point, never on top "
      "of\neach other. The next clip is the one right after this one on the same row. "
      "`lead`:\n0.1–3 s (default 0.5 s); less is used when a clip's file has no more to give.",
      "qm_core::commands::clip::edit_split_audio::EditSplitAudio"};
  return desc;
}

}  // namespace qm_core::commands::clip::edit_split_audio
