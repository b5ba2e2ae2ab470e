/*
 * Finds the clip's media entry through the project; a null lookup counts as no video, not an
 * error.
 */
#include "commands/clip/video_clips.hpp"

namespace qm_core::commands::clip {

bool has_video(const model::project::Project& project, const model::clip::Clip& clip) {
  const model::media::MediaRef* m = model::project::media_of(project, clip);
  return m && m->kind == model::media::MediaKind::video;
}

}  // namespace qm_core::commands::clip
