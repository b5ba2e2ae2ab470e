/*
 * Describes the command that undoes an audio extraction. The caller names the muted videos, not
 * the audio clips, which are matched to them.
 */
#include "qm/core/commands/clip/clip_merge_audio.hpp"

namespace qm_core::commands::clip::clip_merge_audio {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipMergeAudio*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipMergeAudio::clip_ids>("clip_ids", rec::required,
                                            "Muted video clips whose extracted sound goes back."),
  };
  // The volume comes from the extracted clip, not from the video: if that clip was turned down
  // from 1 to 0.5, the video unmutes at 0.5.
  static constexpr rec::RecordDesc desc{
      "ClipMergeAudio", fields,
      "Puts a video's extracted sound back on it: the matching audio clip is removed\n"
      "and the video unmutes, taking the sound's volume (it may have been changed on\n"
      "the extracted clip). The inverse of `clip_extract_audio`.",
      "qm_core::commands::clip::clip_merge_audio::ClipMergeAudio"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_merge_audio
