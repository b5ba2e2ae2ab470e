/*
 * Describes the command that holds one video frame as a still clip, with one table for both forms:
 * a saved picture, or the video itself shown at a fixed source time.
 */
#include "qm/core/commands/clip/clip_freeze_frame.hpp"

namespace qm_core::commands::clip::clip_freeze_frame {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipFreezeFrame*) {
  using T = ClipFreezeFrame;
  // `at` is timeline time, not source time: for a clip running from 4 s to 9 s, 5 s is inside and
  // 2 s is not. Whether `picture` is present decides which kind of clip results, and it is the one
  // field here marked `skip_none`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The video clip to take the frame from."),
      rec::field<&T::at>("at", rec::required,
                         "Timeline time of the frame (must be inside the clip)."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long to hold it (default 2 s)."),
      rec::field<&T::picture>(
          "picture", rec::optional_defaulted,
          "The frame saved as a picture (filled in by the app or MCP; agents leave it out).",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipFreezeFrame", fields,
      "Holds the frame at `at` of a video clip for `duration`, as a freeze-frame clip on\n"
      "the B-roll track above it. With `picture` (that frame saved as an image, which the\n"
      "app and MCP make before calling) the clip is a picture: a still with a picture's\n"
      "settings. Without it, the clip shows the video's frame at `source_in` as a still.",
      "qm_core::commands::clip::clip_freeze_frame::ClipFreezeFrame"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_freeze_frame
