/*
 * Turns the recorded files into media items and clips on the project's timeline. finish_recording
 * probes each file, gathers the import and clip commands, and applies them as one batch. A second
 * batch links the clips of each piece, since their ids exist just after the first has run. An
 * unreadable screen file or a refused batch fails the whole call, while an unreadable microphone,
 * system sound or camera file is logged and left out.
 */
#include "capture/finish.hpp"

#include <algorithm>
#include <cstdio>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_desktop::capture {

namespace {

using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia;
using qm_core::commands::clip::clip_link::ClipLink;
using qm_core::commands::media::media_import::MediaImport;
using qm_core::model::clip::TrackKind;

ClipAddFromMedia clip_of(const qm_core::model::media::MediaRef& media, TrackKind track, Time start) {
  ClipAddFromMedia add;
  add.media_id = media.id;
  add.track = track;
  add.start = start;
  return add;
}

// What the linking pass needs to find a piece's clips again: their common start and the ids of the
// media that could be read.
struct PlacedPiece {
  Time start;
  std::vector<qm_core::MediaId> media;  // the screen's, then the microphone's
};

}  // namespace

std::expected<Finished, app::AppError> finish_recording(FinishInput input) {
  // Only the project is moved out of the input; the pieces and the camera are still read below.
  qm_core::edit::Document doc(std::move(input.project));
  std::vector<CommandCall> calls;
  std::vector<PlacedPiece> placed;
  // Where the next piece starts. Pieces of 4 s and 6 s start at 0 and 4,000,000 us and leave it at
  // 10,000,000.
  Time at{};
  for (const auto& piece : input.pieces) {
    auto media = qm_engine::probe::probe_media(piece.path.string());
    if (!media) return std::unexpected(app::app_error_internal(media.error().text()));
    PlacedPiece p{at, {media->id}};
    calls.emplace_back(MediaImport{*media});
    calls.emplace_back(clip_of(*media, TrackKind::Screen, at));
    // The interaction sounds clip uses the screen's media item, so it needs no import and no
    // further id in p.media.
    if (piece.input) calls.emplace_back(clip_of(*media, TrackKind::InteractionSounds, at));
    if (piece.microphone) {
      auto mic = qm_engine::probe::probe_media(piece.microphone->string());
      if (!mic) {
        std::fprintf(stderr, "[capture] microphone file: %s\n", mic.error().text().c_str());
      } else {
        calls.emplace_back(MediaImport{*mic});
        calls.emplace_back(clip_of(*mic, TrackKind::Microphone, at));
        p.media.push_back(mic->id);
      }
    }
    if (piece.system_sound) {
      auto played = qm_engine::probe::probe_media(piece.system_sound->string());
      if (!played) {
        std::fprintf(stderr, "[capture] system sound file: %s\n", played.error().text().c_str());
      } else {
        calls.emplace_back(MediaImport{*played});
        calls.emplace_back(clip_of(*played, TrackKind::SystemAudio, at));
        p.media.push_back(played->id);
      }
    }
    placed.push_back(std::move(p));
    // A piece rebuilt from its files has no duration of its own: the file's counts.
    std::int64_t length = static_cast<std::int64_t>(piece.duration_us);
    if (length == 0 && media->duration) length = media->duration->us;
    at = Time::from_us(at.us + length);
  }
  if (input.camera) {
    // A camera file that can't be read leaves the screen's recording as it is.
    auto camera = qm_engine::probe::probe_media(input.camera->path.string());
    if (!camera) {
      std::fprintf(stderr, "[capture] camera file: %s\n", camera.error().text().c_str());
    } else {
      calls.emplace_back(MediaImport{*camera});
      // A camera that began before the timeline does is placed at 0.
      calls.emplace_back(clip_of(*camera, TrackKind::Camera, Time::from_us(std::max<std::int64_t>(input.camera->start_us, 0))));
    }
  }
  if (!calls.empty())
    if (auto ok = doc.apply_batch("Recording", calls); !ok)
      return std::unexpected(app::app_error_internal(ok.error().message()));

  // The clips of one piece move together.
  std::vector<CommandCall> links;
  for (const auto& p : placed) {
    ClipLink link;
    for (const auto& clip : doc.project().timeline.clips) {
      // The start is compared as well as the media id, so just clips placed at this piece's start
      // are taken. The camera's id is in no piece, which leaves its clip unlinked.
      if (clip.start != p.start || !clip.media_id) continue;
      for (const auto& id : p.media)
        if (*clip.media_id == id) link.clip_ids.push_back(clip.id);
    }
    // A link needs two clips; a piece with just its screen clip gets none.
    if (link.clip_ids.size() >= 2) links.emplace_back(std::move(link));
  }
  if (!links.empty())
    if (auto ok = doc.apply_batch("Recording", links); !ok)
      return std::unexpected(app::app_error_internal(ok.error().message()));
  const auto duration = doc.project().timeline.duration();
  // The duration is signed in the model and unsigned in the answer, so a negative one becomes 0
  // before the cast.
  return Finished{doc.project(), static_cast<std::uint64_t>(std::max<std::int64_t>(duration.us, 0))};
}

}  // namespace qm_desktop::capture
