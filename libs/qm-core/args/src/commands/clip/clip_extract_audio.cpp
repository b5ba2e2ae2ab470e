/*
 * Describes the argument of the command that splits sound off video clips; a caller has to expect
 * that the video ends up muted and that the new clip's track depends on whether the source is a
 * camera clip.
 */
#include "qm/core/commands/clip/clip_extract_audio.hpp"

namespace qm_core::commands::clip::clip_extract_audio {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipExtractAudio*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipExtractAudio::clip_ids>("clip_ids", rec::required, "Video clips with sound."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipExtractAudio", fields,
      "Moves a video's sound to its own clip under it (to edit, move or replace the sound\n"
      "on its own); the video clip is muted. Camera clips' sound goes to the Microphone\n"
      "track, other videos' to System audio.",
      "qm_core::commands::clip::clip_extract_audio::ClipExtractAudio"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_extract_audio
