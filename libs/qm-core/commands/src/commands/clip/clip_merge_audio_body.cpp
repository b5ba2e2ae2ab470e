/*
 * For each listed video, finds an overlapping audio clip, unmutes the video at that clip's volume
 * and removes the audio clip. The edits gather in one change list that is returned only when the
 * whole loop succeeds, so an error on a later id drops the earlier merges too.
 */
#include "qm/core/commands/clip/clip_merge_audio.hpp"

#include <string>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "qm/core/logic/lane_search.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;

namespace clip_merge_audio {

Result run(const Project& project, const ClipMergeAudio& args) {
  if (args.clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  const auto& clips = project.timeline.clips;
  std::vector<ClipId> merged;
  edit::ChangeList list;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& video = **found;
    if (!video.muted)
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + "'s sound isn't extracted"));
    // The project stays unchanged while the loop runs, so a sound taken for an earlier video is
    // still in `clips`; `merged` tells the search which ones those are.
    const auto best = logic::widest_audio_overlap(clips, video, merged, video.start,
                                                  model::timeline::clip_end(video), {});
    if (!best.clip)
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + " has no extracted sound to put back"));
    // The search reads the plain clip list, so the sound is fetched again through the edit lookup,
    // which can refuse it before its removal is recorded.
    auto sound = project.timeline.clip_for_edit(best.clip->id);
    if (!sound) return std::unexpected(std::move(sound.error()));

    Clip after = video;
    after.muted = false;
    after.volume = (*sound)->volume;
    edit::push_clip_changed(list, video, std::move(after));
    edit::push_clip_removed(list, **sound);
    merged.push_back((*sound)->id);
  }
  return list;
}

}  // namespace clip_merge_audio

}  // namespace qm_core::commands::clip
