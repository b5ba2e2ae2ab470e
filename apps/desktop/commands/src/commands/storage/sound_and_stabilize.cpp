/*
 * Answers short questions about sounds and stabilisation straight away, without jobs of its own. A
 * sound name is tried against the recorded sounds first and then against the synthesised ones. The
 * stabilisation answers copy what they need from the open document under its lock and call the
 * engine on the copies, so the lock isn't held while the engine works. An absent clip or media is
 * answered with null, not with an error.
 */
#include "commands/storage/sound_and_stabilize.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/stabilize/registry.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
namespace builtin = qm_engine::builtin;

Result sound_preview(SoundContext& c) {
  const std::string& name = c.args.at<std::string>("preset");
  const auto seed = c.args.optional<std::uint32_t>("seed").value_or(0);
  // An entry of another kind than "sound" doesn't end the search: the name goes on to the
  // synthesised sounds.
  if (const auto* sound = qm_engine::assets::builtin_sound_by_name(name);
      sound && sound->kind == "sound")
    return json("qm:music/" + sound->id);
  std::optional<builtin::SfxRequest> request = builtin::sfx_request_from_name(name, seed);
  if (!request) return reject(base::app_error_internal("unknown sound"));
  // A bare voice takes the asked pitch; a preset keeps its own. Either plays at the voice's length.
  const bool preset = builtin::parse_voice(name) == std::nullopt;
  if (!preset) request->pitch = static_cast<float>(c.args.optional<double>("pitch").value_or(1.0));
  // Written as a negated test so that NaN is caught along with zero and negative pitches; all of
  // them become 0.
  if (!(request->pitch > 0)) request->pitch = 0;
  request->duration.reset();
  return json(builtin::sfx_sound_and_length(*request));
}

namespace {

// The clip and its media, copied under the document lock; none when either is missing.
std::optional<std::pair<qm_core::model::clip::Clip, qm_core::model::media::MediaRef>>
clip_and_media(SoundContext& c, const qm_core::ClipId& id,
               qm_core::model::project::Project* project = nullptr) {
  // Copies are handed out because pointers into the document are good only while the lock is held.
  // The project, when asked for, is copied under the same lock, so it matches the clip and media.
  auto doc = c.state.lock_document();
  const auto& p = doc->project();
  const auto* clip = p.timeline.find_clip(id);
  if (!clip || !clip->media_id) return std::nullopt;
  const auto* media = qm_core::model::project::find_media(p, *clip->media_id);
  if (!media) return std::nullopt;
  if (project) *project = p;
  return std::pair{*clip, *media};
}

}  // namespace

Result stabilize_pick_frame(SoundContext& c) {
  const qm_core::ClipId id{c.args.at<qm_core::rec::Uuid>("clipId")};
  qm_core::model::project::Project project;
  const auto found = clip_and_media(c, id, &project);
  if (!found) return json(nullptr);
  const auto& [clip, media] = *found;
  const std::int64_t start = clip.start.us;
  // A clip starting at 2000000 and lasting 3000000 turns a timeUs of 9000000 into 5000000; the end
  // itself is allowed.
  const std::int64_t at =
      std::clamp(c.args.at<std::int64_t>("timeUs"), start, start + clip.duration.us);
  const auto crop = qm_engine::stabilize::correction_at(clip, media, qm_core::Time::from_us(at));
  // Without a correction the whole frame is kept.
  const std::array<float, 4> kept = crop ? crop->kept_rect() : std::array<float, 4>{0, 0, 1, 1};
  // The held moment is on the timeline, so it is mapped through the clip's timing to the media's
  // own time and rounded to a whole microsecond.
  const double source = qm_core::model::timing::source_time(
      qm_core::model::timing::clip_timing(project, clip), static_cast<double>(at));
  return json{{"kept", kept}, {"at_us", static_cast<std::int64_t>(std::llround(source))}};
}

Result stabilize_status(SoundContext& c) {
  const qm_core::MediaId media{c.args.at<qm_core::rec::Uuid>("mediaId")};
  std::optional<qm_core::ClipId> clip;
  if (const auto given = c.args.optional<qm_core::rec::Uuid>("clipId"))
    clip = qm_core::ClipId{*given};
  qm_core::model::project::Project copy;
  {
    // The lock ends with this block, before prep_status, which may start an analysis.
    auto doc = c.state.lock_document();
    copy = doc->project();
  }
  const auto status = qm_engine::stabilize::prep_status(copy, media, clip);
  if (!status) return json(nullptr);
  return json{{"state", status->state}, {"progress", status->progress}};
}

}  // namespace qm_desktop::commands
