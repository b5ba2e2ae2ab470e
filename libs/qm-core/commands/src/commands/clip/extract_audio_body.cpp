/*
 * Gives the sound of listed clips a clip of its own on an audio lane and mutes the originals, so
 * the sound isn't played twice. The clips are handled in the given order and their changes
 * gathered in one list; the first failure returns an error in its place. The project doesn't
 * change meanwhile, so the sound clips made so far are kept aside and count when the next lane is
 * chosen.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logic/listed_clips.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;
using model::media::MediaRef;

namespace clip_extract_audio {

Result run(const Project& project, const ClipExtractAudio& args) {
  using model::clip::ClipKind;
  using model::clip::TrackKind;
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  edit::ChangeList out;
  std::vector<Clip> made;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& video = **found;
    const MediaRef* media = media_of(project, video);
    if (!media)
      return std::unexpected(CoreError::invalid("clip " + id.to_string() + " has no media"));
    if (!media->has_audio)
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + " has no sound to extract"));

    // Camera sound goes to the Microphone track, the sound of any other clip to SystemAudio.
    const bool camera = video.track == TrackKind::Camera;
    const TrackKind track = camera ? TrackKind::Microphone : TrackKind::SystemAudio;
    Clip sound = Clip::make(camera ? ClipKind::MicrophoneAudio : ClipKind::SystemAudio, track,
                            video.start, video.duration);
    // Source position and speed are copied along with the time span, so the sound stays in step
    // with the picture.
    sound.media_id = video.media_id;
    sound.source_in = video.source_in;
    sound.speed = video.speed;
    sound.speed_curve = video.speed_curve;
    sound.volume = video.volume;
    sound.denoise = video.denoise;
    sound.keep_pitch = video.keep_pitch;
    sound.label = video.label;

    auto end = logic::checked_end(video.start, video.duration);
    if (!end) return std::unexpected(std::move(end.error()));
    if (*end <= video.start)
      return std::unexpected(CoreError::invalid("range end (" + std::to_string(end->us) +
                                                ") must be after start (" +
                                                std::to_string(video.start.us) + ")"));
    const Range span{video.start, *end};
    // Wider than the stored 16-bit index, so adding one can't wrap before the limit is tested.
    std::uint32_t lane = 0;
    // Goes one above the highest overlapping lane and doesn't fill gaps: overlaps on lanes 0 and 2
    // give lane 3.
    auto raise = [&](const Clip& c) {
      if (c.track == track && model::timeline::overlaps(c, span))
        lane = std::max<std::uint32_t>(lane, std::uint32_t{c.lane_index} + 1);
    };
    std::for_each(project.timeline.clips.begin(), project.timeline.clips.end(), raise);
    // Without this, two listed clips that overlap in time would put their sounds on the same lane.
    std::for_each(made.begin(), made.end(), raise);
    if (lane > model::timeline::last_lane)
      return std::unexpected(model::timeline::no_free_lane_error(track));
    sound.lane_index = static_cast<std::uint16_t>(lane);
    // The source clip's own check says nothing about the audio lane, so that lane's lock is tested
    // separately.
    if (project.timeline.lane_locked(track, sound.lane_index))
      return std::unexpected(CoreError::lane_locked(track, sound.lane_index));

    Clip muted = video;
    muted.muted = true;
    edit::push_clip_changed(out, video, std::move(muted));
    // Copied here before the next line moves the sound away.
    made.push_back(sound);
    edit::push_clip_added(out, std::move(sound));
  }
  return out;
}

}  // namespace clip_extract_audio

}  // namespace qm_core::commands::clip
