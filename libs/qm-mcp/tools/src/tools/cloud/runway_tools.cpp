/*
 * Turns one or two still frames into a new video clip through Runway and places it on the
 * timeline. Both tools take the same path: check the arguments and the key, get the frames, send
 * them as JPEG, then apply a media import and a placing command as one edit. The checks come
 * before the run because the run costs credits and takes minutes. Positions and lanes come from
 * snapshots taken before it, so they don't reflect edits made while it was under way.
 */
#include "tools/cloud/runway_tools.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/cloud/frame_refs.hpp"
#include "tools/cloud/generate_steps.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::generate {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace cmd = qm_core::commands;
using nlohmann::json;
using qm_ai::animate::AnimateModel;

namespace {

constexpr const char* k_no_key = "add a Runway key in Settings › AI & Transcription › Providers";

// The probed duration wins, since a model may not deliver exactly the length asked for. Otherwise
// clip_seconds gives the length for the model, widened to 64 bits before the multiplication: 5 s
// becomes 5'000'000 µs.
std::int64_t expected_length(const qm_core::model::media::MediaRef& media, AnimateModel model,
                             std::uint32_t seconds) {
  if (media.duration) return media.duration->us;
  return static_cast<std::int64_t>(qm_ai::animate::clip_seconds(model, seconds)) * 1'000'000;
}

// The path goes through lossy because nlohmann::json throws when it serialises a string that isn't
// valid UTF-8.
json tool_extra(const GeneratedVideo& made, AnimateModel model, std::uint32_t credits) {
  return json{{"file", qm_core::text::utf8::lossy(made.file.native())},
              {"model", std::string(qm_ai::animate::model_name(model))},
              {"credits", credits}};
}

json runway_properties(bool with_gen4) {
  json p = json::object();
  p["clip_id"] = json{{"type", "string"}};
  // These names must be ones read_animate_model accepts. gen4_turbo is left out for the tool that
  // needs an end frame.
  json models = with_gen4 ? json::array({"gen4_turbo", "hailuo3", "kling3.0_pro", "wan3"})
                          : json::array({"kling3.0_pro", "hailuo3", "wan3"});
  p["model"] = json{{"type", "string"}, {"enum", std::move(models)}};
  p["seconds"] = json{{"type", "integer"}};
  p["prompt"] = json{{"type", "string"}};
  return p;
}

}  // namespace

Answer clip_extend_video(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "clip_id");
  if (!id) return std::unexpected(std::string("give the clip_id"));
  auto model = read_animate_model(args, AnimateModel::Gen4Turbo);
  if (!model) return std::unexpected(model.error());
  auto prompt = read_prompt(args, *model);
  if (!prompt) return std::unexpected(prompt.error());
  if (!qm_ai::animate::has_runway_key()) return std::unexpected(std::string(k_no_key));
  auto snap = clip_snapshot(host, *id);
  if (!snap) return std::unexpected(snap.error());
  // Sound was already refused in clip_snapshot, so pictures are what is left to turn away here.
  if (snap->kind == qm_core::model::media::MediaKind::image)
    return std::unexpected(
        std::string("that's a picture: animate it instead (clip_animate_picture)"));
  // Refers into `snap`, which therefore has to stay unmoved until the clip is placed.
  const clip::Clip& source = snap->clip;
  // A clip covers its start up to, but not including, start + duration. For one at 2 s lasting 3 s
  // this asks for 4'999'999 µs; 5'000'000 is already past its end.
  auto frame = grab_clip_frame(*snap, source.start.us + source.duration.us - 1);
  if (!frame) return std::unexpected(frame.error());
  qm_ai::animate::AnimateRequest request;
  request.seconds = read_seconds(args);
  auto jpeg = picture_to_jpeg(*frame);
  if (!jpeg) return std::unexpected(jpeg.error());
  request.picture = std::move(*jpeg);
  request.picture_type = "image/jpeg";
  request.prompt = std::move(*prompt);
  request.aspect = snap->aspect;
  request.model = *model;
  // Serves both the file name and the new clip's label: "Beach day" gives extended-beach-day.mp4
  // and "Beach day (continued)".
  const std::string label = source.label.value_or("clip");
  const fs::path output = generated_folder() / ("extended-" + file_slug(label) + ".mp4");

  auto made = run_video_generation(host, "clip_extend_video", request, output);
  if (!made) return std::unexpected(std::move(made.error()));
  const std::int64_t start = source.start.us + source.duration.us;
  const std::int64_t length = expected_length(made->media, *model, request.seconds);
  cmd::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = made->media.id;
  place.track = source.track;
  place.start = qm_core::Time{start};
  place.rect = clip_rect(source);
  place.fit = clip_fit_or_cover(source);
  place.volume = 0.0f;
  place.label = label + " (continued)";
  // The lane is set only when the whole new length fits on it. Left unset, the choice of lane
  // falls to the placing command.
  if (lane_is_free(snap->clips, source.track, source.lane_index, start, length))
    place.lane_index = source.lane_index;
  const cmd::CommandCall commands[] = {media_import(made->media), std::move(place)};
  return apply_edits(
      host, "Extend video", commands,
      tool_extra(*made, *model, qm_ai::animate::clip_credits(*model, request.seconds)));
}

Answer clip_animate_between(ToolHost& host, const json& args) {
  auto model = read_animate_model(args, AnimateModel::Kling3Pro);
  if (!model) return std::unexpected(model.error());
  // The schema leaves gen4_turbo out, but read_animate_model still accepts the name, so it is
  // refused here before any frame is read.
  if (*model == AnimateModel::Gen4Turbo)
    return std::unexpected(
        std::string("gen4_turbo can't end on a chosen frame: use kling3.0_pro, hailuo3 or wan3"));
  auto prompt = read_prompt(args, *model);
  if (!prompt) return std::unexpected(prompt.error());
  if (!qm_ai::animate::has_runway_key()) return std::unexpected(std::string(k_no_key));
  // Both frames are resolved before anything is sent, so a bad `last` also stops the tool without
  // a run.
  auto first = read_frame_ref(host, tools::member(args, "first"), FrameEnd::first);
  if (!first) return std::unexpected(first.error());
  auto last = read_frame_ref(host, tools::member(args, "last"), FrameEnd::last);
  if (!last) return std::unexpected(last.error());
  // Null when that frame came from a file. The pointers look into `first` and `last`, which must
  // stay in place while they are used.
  const ClipFrame* first_clip = std::get_if<ClipFrame>(&*first);
  const ClipFrame* last_clip = std::get_if<ClipFrame>(&*last);
  // The return types are spelled out as references: without them the inner lambda would return a
  // copy of the picture, and the outer one a reference to a temporary.
  const auto picture_of = [](const FrameRef& f) -> const qm_engine::sprite::Picture& {
    return std::visit([](const auto& v) -> const qm_engine::sprite::Picture& { return v.picture; },
                      f);
  };

  qm_ai::animate::AnimateRequest request;
  request.seconds = read_seconds(args);
  // The first clip's snapshot already holds the aspect; for a file the open project is asked
  // instead.
  request.aspect = first_clip ? first_clip->snapshot.aspect : project_aspect_text(host);
  auto start_jpeg = picture_to_jpeg(picture_of(*first));
  if (!start_jpeg) return std::unexpected(start_jpeg.error());
  auto end_jpeg = picture_to_jpeg(picture_of(*last));
  if (!end_jpeg) return std::unexpected(end_jpeg.error());
  request.picture = std::move(*start_jpeg);
  request.picture_type = "image/jpeg";
  request.end_picture = std::make_pair(std::move(*end_jpeg), std::string("image/jpeg"));
  request.prompt = std::move(*prompt);
  request.model = *model;
  const std::string label =
      first_clip ? first_clip->snapshot.clip.label.value_or("frames") : "frames";
  const fs::path output = generated_folder() / ("between-" + file_slug(label) + ".mp4");

  auto made = run_video_generation(host, "clip_animate_between", request, output);
  if (!made) return std::unexpected(std::move(made.error()));
  // Needed before the start is chosen, since placing against the last clip counts back by this
  // length.
  const std::int64_t length = expected_length(made->media, *model, request.seconds);
  // A given `start` wins, then the end of the first clip, then the span leading up to the last
  // clip, else 0. With a first clip at 2..6 s the start is 6 s. With only a last clip at 8 s and a
  // 5 s video it is 3 s, so the video ends where that clip begins; with that clip at 3 s, -2 is
  // raised to 0.
  std::int64_t start = 0;
  if (const auto given = read_start(args))
    start = *given;
  else if (first_clip)
    start = std::max<std::int64_t>(
        first_clip->snapshot.clip.start.us + first_clip->snapshot.clip.duration.us, 0);
  else if (last_clip)
    start = std::max<std::int64_t>(last_clip->snapshot.clip.start.us - length, 0);
  cmd::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = made->media.id;
  // The track follows the first clip alone: a file as `first` means B-roll even when `last` is a
  // clip. lane_index stays unset, so the placing command picks the lane.
  place.track = first_clip ? first_clip->snapshot.clip.track : clip::TrackKind::Broll;
  place.start = qm_core::Time{start};
  place.fit = clip::ImageFit::cover;
  place.volume = 0.0f;
  place.label = "Between frames";
  // Box and fit are copied from the first clip. With a file as `first`, the rect keeps the
  // command's default and the fit stays cover.
  if (first_clip) {
    place.rect = clip_rect(first_clip->snapshot.clip);
    place.fit = clip_fit_or_cover(first_clip->snapshot.clip);
  }
  const cmd::CommandCall commands[] = {media_import(made->media), std::move(place)};
  // The cost comes from clip_credits_between, not clip_credits, because this request carries an
  // end picture.
  return apply_edits(
      host, "Animate between frames", commands,
      tool_extra(*made, *model, qm_ai::animate::clip_credits_between(*model, request.seconds)));
}

// Only `clip_id` is required in the schema. That hailuo3 and wan3 need a prompt is told in the
// text and enforced by read_prompt.
json clip_extend_video_entry() {
  return tools::tool_entry("clip_extend_video",
                           "Carries a video clip on with the person's Runway key: its last frame "
                           "(as the clip plays, with speed and "
                           "reverse) starts a new clip, which is placed right after it on the same "
                           "track (the same lane when that's "
                           "free, otherwise a free one) with the clip's frame and fit, muted, in "
                           "one undo step. `model`: gen4_turbo "
                           "(default, 5 or 10 s), hailuo3 (5–15 s), kling3.0_pro (3–15 s), wan3 "
                           "(2–30 s); hailuo3 and wan3 need a "
                           "`prompt`. `prompt` says what happens next (\"the camera keeps pushing "
                           "in, the door opens\"). Costs the "
                           "person's Runway credits (say so before using it unasked); takes a few "
                           "minutes. Not for pictures: use "
                           "clip_animate_picture.",
                           json{{"type", "object"},
                                {"properties", runway_properties(true)},
                                {"required", json::array({"clip_id"})}});
}

json clip_animate_between_entry() {
  // No member is marked as required, because a frame is given either by `clip_id`, with an
  // optional `time`, or by `file`.
  const json frame = {{"type", "object"},
                      {"properties",
                       {{"clip_id", {{"type", "string"}}},
                        {"time", {{"type", "integer"}}},
                        {"file", {{"type", "string"}}}}}};
  json p = runway_properties(false);
  // The shared properties include a top-level clip_id, but here clips are named inside `first` and
  // `last`.
  p.erase("clip_id");
  p["first"] = frame;
  p["last"] = frame;
  p["start"] = json{{"type", "integer"}, {"description", "µs"}};
  return tools::tool_entry("clip_animate_between",
                           "Makes a video clip that starts on one frame and ends on another, with "
                           "the person's Runway key: `first` and "
                           "`last` are each {clip_id, time?} (that clip's frame at project time "
                           "`time` µs; default its first frame for "
                           "`first`, its last for `last`) or {file} (a picture on this computer). "
                           "Models that take a last frame: "
                           "kling3.0_pro (default, 3–15 s), hailuo3 (5–15 s) and wan3 (2–30 s), "
                           "the last two need a `prompt` (what "
                           "happens between). Placed at `start` µs (default: right after `first`'s "
                           "clip, or 0) on `first`'s clip's "
                           "track (B-roll for a file), on a free lane, muted, in one undo step. "
                           "Costs Runway credits (say so before "
                           "using it unasked); takes a few minutes.",
                           json{{"type", "object"},
                                {"properties", std::move(p)},
                                {"required", json::array({"first", "last"})}});
}

}  // namespace qm_mcp::generate
