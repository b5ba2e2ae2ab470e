/*
 * Carries out the page's preview calls, nearly all by handing decoded arguments to the one
 * PreviewSlot, which holds what is shown. Frames go the other way: the page asks repeatedly for
 * one newer than the last it has. Some commands show a project other than the open one (a caption
 * sample or a live edit), and pushing the open project again returns to it. Whatever is needed
 * from the document is copied under its lock, and the slower work is done after the lock is
 * released.
 */
#include "commands/preview/preview_commands.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <type_traits>

#include <fmt/format.h>

#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/flow/state.hpp"
#include "records/preview_readings.hpp"
#include "services/preview_slot.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
using qm_core::rec::JsonValue;
namespace engine = qm_engine::preview;
namespace pv = ::qm_desktop::preview;
using qm_core::model::project::Project;

namespace {

pv::PreviewSlot& slot(PreviewContext& c) { return c.preview; }

// Answers with plain bytes in place of JSON; the frame poll uses an empty body to say there is no
// new frame.
Answer raw(std::string bytes) {
  Answer a;
  a.bytes = base::RawBody{std::move(bytes), {}};
  return a;
}

void refresh_from_document(PreviewContext& c) { slot(c).push_open_project(); }

// The caption sample's project: the copy with the sample's style on its captions, or a sample
// caption where none shows. What can't be read or applied is left out.
Project caption_sample_project(Project copy, const qm_desktop::records::CaptionSample& sample) {
  namespace clip = qm_core::model::clip;
  // A document of its own around the copy, so the edit commands can run on it without touching the
  // open project.
  qm_core::edit::Document scratch(std::move(copy));
  namespace captions = qm_core::commands::captions;
  // Builds a command of the given record type and applies it. Style keys are written over the
  // arguments, so a style entry wins over an argument of the same name; a call that can't be built
  // is skipped and the result of applying it is ignored.
  const auto apply = [&]<class Record>(std::type_identity<Record>, json args) {
    for (auto it = sample.style.begin(); it != sample.style.end(); ++it) args[it.key()] = *it;
    auto call = qm_core::commands::CommandCall::from_args<Record>(std::move(args));
    if (call) (void)scratch.apply_single(*call);
  };
  const auto& clips = scratch.project().timeline.clips;
  const bool has_captions = std::ranges::any_of(
      clips, [](const clip::Clip& c) { return c.kind == clip::ClipKind::Caption; });
  // One caption anywhere in the project is enough to take this path; the clips restyled are those
  // named by the sample.
  if (has_captions)
    apply(std::type_identity<captions::caption_add::CaptionsRestyle>{},
          json{{"clip_ids", sample.clip_ids}});
  const std::int64_t t = std::max<std::int64_t>(0, sample.time_us);
  // Looks at the clips as they stand after the restyle. The end is exclusive: a caption starting
  // at 1,000,000 and lasting 2,000,000 covers 2,999,999 but not 3,000,000.
  const bool covered =
      std::ranges::any_of(scratch.project().timeline.clips, [&](const clip::Clip& c) {
        return c.kind == clip::ClipKind::Caption && c.start.us <= t &&
               t < c.start.us + c.duration.us;
      });
  // The cast matters because isspace is undefined for negative char values, which UTF-8 bytes can
  // be.
  const bool has_words = std::ranges::any_of(
      sample.text, [](char ch) { return !std::isspace(static_cast<unsigned char>(ch)); });
  // The sample caption lasts 2.4 s and starts 1.6 s before the sample time, so that moment falls
  // inside it: at 5,000,000 it runs from 3,400,000 to 5,800,000. Up to 1,600,000 it starts at 0
  // instead, so the start is never negative.
  if (!covered && has_words)
    apply(std::type_identity<captions::caption_add::CaptionAdd>{},
          json{{"text", sample.text},
               {"start", sample.time_us <= 1600000 ? 0 : sample.time_us - 1600000},
               {"duration", 2400000}});
  return scratch.project();
}

}  // namespace

Result preview_attach(PreviewContext& c) {
  const auto& rect = c.args.at<qm_desktop::records::StageRect>("rect");
  // A zero limit has no size to fit into: read as no limit.
  auto limit = c.args.optional<std::array<std::uint32_t, 2>>("maxSize");
  // One zero side is enough to drop the whole limit, so 1920 by 0 is treated as no limit at all.
  if (limit && ((*limit)[0] == 0 || (*limit)[1] == 0)) limit.reset();
  const auto [w, h] = pv::preview_render_size(rect, 1.0, limit);
  slot(c).attach(w, h, c.args.at<std::int64_t>("timeUs"));
  return json(nullptr);
}

// A long poll with three outcomes: a packed frame, the renderer's failure as a rejection, or an
// empty body when half a second passes with nothing newer. With no frame source it returns the
// empty body at once.
Result preview_frame(PreviewContext& c) {
  const auto after = c.args.at<std::uint64_t>("after");
  auto latest = slot(c).latest();
  if (!latest) return raw({});
  auto poll = latest->wait_newer(after, std::chrono::milliseconds(500));
  if (auto* frame = std::get_if<engine::Frame>(&poll))
    return raw(engine::LatestFrame::pack(*frame));
  if (auto* failed = std::get_if<engine::RenderFailed>(&poll)) return reject_text(failed->message);
  return raw({});
}

Result preview_caption_sample(PreviewContext& c) {
  auto sample =
      qm_desktop::records::read_caption_sample(c.args.get<JsonValue>("sample"), c.call.name);
  // The outer layer is a sample that can't be read; the inner optional, tested further down, is
  // empty when there is no sample to show.
  if (!sample) return reject_text(sample.error());
  Project copy;
  {
    // The lock ends with this block, so applying the sample doesn't hold up others who need the
    // document.
    auto doc = c.state.lock_document();
    copy = doc->project();
  }
  if (!*sample) {
    // Without a sample the plain copy is shown, which takes an earlier sample off the preview.
    slot(c).set_project(std::move(copy));
  } else {
    slot(c).set_project(caption_sample_project(std::move(copy), **sample));
  }
  return json(nullptr);
}

Result preview_detach(PreviewContext& c) {
  slot(c).detach();
  return json(nullptr);
}

Result preview_use_proxies(PreviewContext& c) {
  slot(c).set_use_proxies(c.args.at<bool>("on"));
  // Switching them on makes the proxies the preview hasn't got yet.
  if (c.args.at<bool>("on")) {
    std::vector<qm_core::model::media::MediaRef> media;
    {
      auto doc = c.state.lock_document();
      // Copied so that the scan can run with the document unlocked.
      media = doc->project().media;
    }
    slot(c).proxies().scan(media);
  }
  return json(nullptr);
}

// Makes sure the folder exists, scans the project's media, and then lists the jobs, so the answer
// reflects the scan just done. A folder that already exists is no error.
Result media_proxies(PreviewContext& c) {
  std::vector<qm_core::model::media::MediaRef> media;
  {
    auto doc = c.state.lock_document();
    media = doc->project().media;
  }
  auto& proxies = slot(c).proxies();
  std::error_code ec;
  std::filesystem::create_directories(proxies.folder(), ec);
  if (ec)
    return reject(base::app_error_internal(fmt::format("can't make the proxies folder {}: {}",
                                                       proxies.folder().string(), ec.message())));
  proxies.scan(media);
  proxies.publish();
  json out = json::array();
  for (const auto& job : proxies.jobs(media)) out.push_back(pv::to_json(job));
  return out;
}

// The proxies, their sound copies and the footage descriptions, all made again on demand.
Result storage_clear_proxies(PreviewContext& c) { return json(slot(c).proxies().clear_files()); }

// All or nothing: the first id that fails ends the call and no partial list is returned. An id
// given twice appears twice in the result.
std::expected<std::vector<qm_core::model::media::MediaRef>, base::AppError> proxy_media(
    state::AppState& state, std::span<const qm_core::rec::Uuid> ids) {
  using qm_core::edit::CoreError;
  if (ids.empty())
    return std::unexpected(
        base::app_error_from_core(CoreError::invalid("media_ids: name at least one video")));
  std::vector<qm_core::model::media::MediaRef> asked;
  // Held through the whole loop, because `media` and `it` point into the document; the items
  // returned are copies and stay valid afterwards.
  auto doc = state.lock_document();
  for (const auto& id : ids) {
    const auto& media = doc->project().media;
    const auto it = std::ranges::find_if(media, [&](const auto& m) { return m.id.uuid == id; });
    if (it == media.end())
      return std::unexpected(
          base::app_error_from_core(CoreError::not_found("media", id.to_string())));
    if (it->kind != qm_core::model::media::MediaKind::video)
      return std::unexpected(base::app_error_from_core(CoreError::invalid(
          fmt::format("media {} isn't a video: only videos have proxies", id.to_string()))));
    asked.push_back(*it);
  }
  return asked;
}

// The ids answered are those that remake returns, which need not be taken as the ids asked for.
Result media_proxy_remake(PreviewContext& c) {
  auto asked = proxy_media(c.state, c.args.at<std::vector<qm_core::rec::Uuid>>("mediaIds"));
  if (!asked) return reject(asked.error());
  json out = json::array();
  for (const auto& id : slot(c).proxies().remake(*asked)) out.push_back(id.to_string());
  return out;
}

Result preview_scrub_sound(PreviewContext& c) {
  // Set in the audio engine directly, not through the slot, so it needs no attached preview.
  qm_engine::audio::set_scrub_sound(c.args.at<bool>("on"));
  return json(nullptr);
}

Result preview_phone_check(PreviewContext& c) {
  qm_engine::audio::set_phone_check(c.args.at<bool>("on"));
  return json(nullptr);
}

// Answers null when the slot has no reading for that time; otherwise gathers peaks, loudness,
// limiter reduction, lanes and voice reductions into one object.
Result preview_levels(PreviewContext& c) {
  const auto t = c.args.at<std::int64_t>("timeUs");
  auto reading = slot(c).levels_at(t);
  if (!reading) return json(nullptr);
  json lanes = json::array();
  for (const auto& lane : reading->lane_levels)
    lanes.push_back(json{
        {"track", qm_core::rec::to_tree(static_cast<qm_core::model::clip::TrackKind>(lane.track))},
        {"lane_index", lane.lane_index},
        {"peak", lane.peak}});
  json squeezed = json::array();
  for (const auto& [clip, db] : reading->voice_reductions)
    squeezed.push_back(json{{"clip_id", clip.to_string()}, {"db", db}});
  json out;
  out["at_us"] = reading->time;
  out["peak"] = json::array({reading->peak_left, reading->peak_right});
  // JSON has no infinities or NaN, so a loudness that isn't valid or finite is sent as null.
  out["lufs"] = reading->loudness_valid && std::isfinite(reading->short_term_lufs)
                    ? json(reading->short_term_lufs)
                    : json(nullptr);
  out["limiting"] = reading->limiter_reduction_db;
  out["lanes"] = std::move(lanes);
  out["squeezed"] = std::move(squeezed);
  return out;
}

// A detached preview counts as full scale, whatever quality is set.
Result preview_scale(PreviewContext& c) {
  if (!slot(c).attached()) return json(1.0);
  return json(qm_desktop::records::quality_scale(slot(c).quality()));
}

Result preview_set_quality(PreviewContext& c) {
  slot(c).set_quality(c.args.at<qm_desktop::records::PreviewQuality>("quality"));
  return json(nullptr);
}

// Null until the slot has statistics; the figures are then copied field by field into the record
// that defines the JSON.
Result preview_stats(PreviewContext& c) {
  const auto stats = slot(c).stats();
  if (!stats) return json(nullptr);
  const records::PreviewStats out{.frames = stats->frames,
                                  .fps = stats->fps,
                                  .interval_p50 = stats->interval_p50,
                                  .interval_p95 = stats->interval_p95,
                                  .interval_max = stats->interval_max,
                                  .cpu_p50 = stats->cpu_p50,
                                  .cpu_p95 = stats->cpu_p95,
                                  .latency_p50 = stats->latency_p50,
                                  .latency_p95 = stats->latency_p95,
                                  .first_frame_ms = stats->first_frame_ms,
                                  .first_renderer_ms = stats->first_renderer_ms};
  return Answer::json_text(qm_core::rec::to_text(out));
}

Result preview_layout(PreviewContext& c) {
  const auto* layout = c.args.get<qm_desktop::records::ViewportLayout>("layout");
  engine::ViewLayout view;
  // Without a layout the default view is still sent, with the first member false to mark that none
  // was given.
  if (layout) {
    view.orbit = layout->orbit;
    view.target = layout->target;
    view.distance = layout->distance;
    view.void_colour = layout->void_colour;
    // Only the presence of the camera pane is passed on, not its contents.
    view.camera_pane = layout->camera_pane.has_value();
  }
  slot(c).send(engine::SetLayout{layout != nullptr, view});
  return json(nullptr);
}

// Three parts are told of the change: the preview itself, the engine's flow state and the proxies.
Result preview_play(PreviewContext& c) {
  const bool playing = c.args.at<bool>("playing");
  slot(c).send(engine::Play{playing});
  qm_engine::flow::set_playing(playing);
  slot(c).proxies().set_playing(playing);
  return json(nullptr);
}

Result preview_selection(PreviewContext& c) {
  const auto clip = c.args.optional<qm_core::rec::Uuid>("clipId");
  std::optional<qm_core::ClipId> id;
  if (clip) id = qm_core::ClipId{*clip};
  // A missing clip id clears the selection. The project is pushed again only when the slot answers
  // true.
  if (slot(c).set_selection(id)) refresh_from_document(c);
  return json(nullptr);
}

Result preview_ghosts(PreviewContext& c) {
  if (slot(c).set_ghosts(c.args.optional<qm_desktop::records::Ghosts>("ghosts")))
    refresh_from_document(c);
  return json(nullptr);
}

// Shows a project sent by the page without writing it to the document. A missing or null project
// ends that and goes back to the open one; one that can't be decoded is refused and leaves the
// preview as it was.
Result preview_live(PreviewContext& c) {
  const auto* given = c.args.get<JsonValue>("project");
  if (!given || given->get().is_null()) {
    refresh_from_document(c);
    return json(nullptr);
  }
  auto project = qm_core::rec::from_tree<Project>(given->get());
  if (!project)
    return reject_text(fmt::format("invalid args `project` for command `{}`: {}", c.call.name,
                                   project.error().message));
  slot(c).set_project(std::move(*project));
  return json(nullptr);
}

Result preview_loop_span(PreviewContext& c) {
  slot(c).set_loop_span(c.args.optional<qm_desktop::records::LoopSpan>("span"));
  return json(nullptr);
}

// Unlike the selection, this pushes the open project every time, even when the short is unchanged.
Result preview_short(PreviewContext& c) {
  const auto id = c.args.optional<qm_core::rec::Uuid>("shortId");
  slot(c).set_short(id ? std::optional(qm_core::ShortId{*id}) : std::nullopt);
  refresh_from_document(c);
  return json(nullptr);
}

Result preview_seek(PreviewContext& c) {
  const auto t = c.args.at<std::int64_t>("timeUs");
  // The slot keeps the time as well as passing it on in the message that follows.
  slot(c).set_last_sought(t);
  slot(c).send(engine::Seek{t});
  return json(nullptr);
}

}  // namespace qm_desktop::commands
