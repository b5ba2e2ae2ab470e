/*
 * Replaces a picture clip on the timeline with a video generated from that picture. The run goes
 * from arguments and key, to a snapshot of the clip, to a JPEG of its picture, to the generation,
 * and ends in one batch of edits. The project is edited only in that batch, so a refusal or
 * failure before it leaves the picture clip where it was. The entry function describes the same
 * tool and its arguments to agents.
 */
#include "tools/cloud/animate_tool.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::generate {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace cmd = qm_core::commands;
using nlohmann::json;
using qm_ai::animate::AnimateModel;

namespace {
constexpr const char* k_tool = "clip_animate_picture";
}  // namespace

// The checks that need nothing but the arguments and the saved key come first, then the clip and
// its file, so a bad call ends before the long paid request starts.
Answer clip_animate_picture(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "clip_id");
  if (!id) return std::unexpected(std::string("give the clip_id"));
  auto model = read_animate_model(args, AnimateModel::Gen4Turbo);
  if (!model) return std::unexpected(model.error());
  if (!qm_ai::animate::has_runway_key())
    return std::unexpected(
        std::string("add a Runway key in Settings › AI & Transcription › Providers"));
  auto snap = clip_snapshot(host, *id);
  if (!snap) return std::unexpected(snap.error());
  // Only video is turned away by kind; another clip that has no readable picture fails at the file
  // read just below.
  if (snap->kind == qm_core::model::media::MediaKind::video)
    return std::unexpected(std::string(
        "that's a video: make a still of the moment first (clip_freeze_frame), then animate it"));
  auto picture = read_picture_file(snap->media_path);
  if (!picture) return std::unexpected("can't read the picture: " + picture.error());
  auto jpeg = picture_to_jpeg(*picture);
  if (!jpeg) return std::unexpected(jpeg.error());

  qm_ai::animate::AnimateRequest request;
  // The bytes are the JPEG made above, whatever format the clip's own file has, so the type on the
  // next line has to stay in step with that conversion.
  request.picture = std::move(*jpeg);
  request.picture_type = "image/jpeg";
  if (const std::string* prompt = tools::text_member(args, "prompt")) request.prompt = *prompt;
  request.aspect = snap->aspect;
  request.seconds = read_seconds(args);
  request.model = *model;
  // The label serves twice, in the output file's name and on the new clip; a clip without one uses
  // "picture" for both.
  const std::string label = snap->clip.label.value_or("picture");
  const fs::path output = generated_folder() / ("animated-" + file_slug(label) + ".mp4");

  auto made = run_video_generation(host, k_tool, request, output);
  if (!made) return std::unexpected(std::move(made.error()));
  const auto& entry = made->media;

  const clip::Clip& picture_clip = snap->clip;
  // The new clip lasts as long as the shorter of picture and video, so it never runs past its
  // media or into what follows the picture. A picture of 8 s with a video of 5 s gives 5,000,000
  // µs, and a picture of 3 s keeps 3,000,000. When the video's length isn't known, the picture's
  // is used.
  std::int64_t duration = picture_clip.duration.us;
  if (entry.duration) duration = std::min(duration, entry.duration->us);
  // The video gets a B-roll lane of its own, and the stack is reordered to put that lane directly
  // ahead of the picture's, so layers above and below keep their order around it.
  const std::uint16_t lane = next_lane_on_track(snap->clips, clip::TrackKind::Broll);
  const auto stack =
      stack_with_lane_ahead(snap->stack, lane, picture_clip.track, picture_clip.lane_index);
  cmd::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = entry.id;
  place.track = clip::TrackKind::Broll;
  place.lane_index = lane;
  place.start = picture_clip.start;
  place.duration = qm_core::Time{duration};
  place.rect = clip_rect(picture_clip);
  place.fit = clip_fit_or_cover(picture_clip);
  // The video is placed silent.
  place.volume = 0.0f;
  place.label = label;
  // The order matters: the media has to be in the project before a clip can name its id, and the
  // lane has to hold its clip before the stack names it. The picture goes last, once its
  // replacement stands.
  const cmd::CommandCall commands[] = {media_import(entry), std::move(place),
                                       cmd::clip::clip_arrange::LaneStackSet{stack},
                                       cmd::clip::clip_delete::ClipDelete{{picture_clip.id}}};
  // The file reported is the one the generation returned, not the path asked for. The credits are
  // worked out from the seconds requested, not from the length of the video that came back.
  auto answer =
      apply_edits(host, "Animate picture", commands,
                  json{{"file", qm_core::text::utf8::lossy(made->file.native())},
                       {"model", std::string(qm_ai::animate::model_name(*model))},
                       {"credits", qm_ai::animate::clip_credits(*model, request.seconds)}});
  // Progress reaches 1 only when the edits were applied.
  if (answer) host.task_progress(k_tool, 1.0f);
  return answer;
}

// Only clip_id is required; a call without a model gets Gen4Turbo from the run above, which the
// description's stated default has to match. The lengths each model takes are given in the
// description alone, as the schema sets no bounds on seconds.
json clip_animate_picture_entry() {
  json p = json::object();
  p["clip_id"] = json{{"type", "string"}};
  p["model"] = json{{"type", "string"},
                    {"enum", json::array({"gen4_turbo", "hailuo3", "kling3.0_pro", "wan3"})}};
  p["seconds"] = json{{"type", "integer"}};
  p["prompt"] = json{{"type", "string"}};
  return tools::tool_entry("clip_animate_picture",
                           "Turns a picture clip into a video clip with the person's Runway key: "
                           "the clip takes the picture's lane, "
                           "time and frame and the picture goes, in one undo step. `model`: "
                           "gen4_turbo (default, 5 or 10 s, cheapest), "
                           "hailuo3 (5–15 s), kling3.0_pro (3–15 s), wan3 (2–30 s). `prompt` says "
                           "what moves (\"slow push in, steam "
                           "rising from the cup\"); keep it about motion, not new content. Costs "
                           "the person's Runway credits (say so "
                           "before using it unasked); takes a few minutes. A video's still: run "
                           "clip_freeze_frame first.",
                           json{{"type", "object"},
                                {"properties", std::move(p)},
                                {"required", json::array({"clip_id"})}});
}

}  // namespace qm_mcp::generate
