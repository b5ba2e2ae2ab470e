/*
 * Answers three tool calls about the speaker's face in a clip. Each handler takes a copy of the
 * clip, its video path and the project through clip_and_video, works out which shares of the video
 * show in a box, and gets face samples. From these it builds edit commands, canvas boxes or both.
 * The commands go back through the host under one label, and project_changed is called only after
 * they were applied. faces_find reads and stores a face track on the media, while the other two
 * run find_faces on each call.
 */
#include "tools/speaker/speaker_tools.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_set_faces.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/speaker/speaker_steps.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::speaker {

using nlohmann::json;
using qm_ai::vision::FaceSample;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

namespace {

// All calls as one undo step with `label`; the edit result itself is not answered.
std::expected<void, std::string> apply_calls(ToolHost& host, const std::string& label,
                                             const std::vector<json>& calls) {
  // The JSON is read into calls before the host is asked for the document, so an unreadable call
  // is refused with nothing applied.
  auto read = dispatch::command_calls_from_json_text(calls);
  if (!read) return std::unexpected(std::move(read.error()));
  auto applied = host.with_project(
      [&](qm_core::edit::Document& d) { return apply_labelled(d, label, *read); });
  // A refusal returns ahead of project_changed, so the host hears of a change only when there was
  // one.
  if (!applied) return std::unexpected(applied.error());
  host.project_changed();
  return {};
}

// The calls built from their records' fields as one undo step; the first refusal stops them.
using Built = std::expected<qm_core::commands::CommandCall, qm_core::rec::ReadError>;
std::expected<void, std::string> apply_built(ToolHost& host, const std::string& label,
                                             std::vector<Built> built) {
  std::vector<qm_core::commands::CommandCall> calls;
  // Every record is checked before the first call is applied, so one bad record leaves the
  // document as it was.
  for (Built& call : built) {
    if (!call) return std::unexpected(std::move(call.error().message));
    calls.push_back(std::move(*call));
  }
  auto applied = host.with_project(
      [&](qm_core::edit::Document& d) { return apply_labelled(d, label, calls); });
  if (!applied) return std::unexpected(applied.error());
  host.project_changed();
  return {};
}

const std::string* clip_id_of(const json& args) { return tools::text_member(args, "clip_id"); }

// Works in three stages: checks that there is something to pan over, finds the faces, then sends
// one cover fit and the pan keys together.
Answer reframe_follow(ToolHost& host, const json& args) {
  const std::string* clip_id = clip_id_of(args);
  if (!clip_id) return std::unexpected(std::string("clip_id is required"));
  auto video = clip_and_video(host, *clip_id);
  if (!video) return std::unexpected(video.error());
  // Measured for the whole canvas, not for the clip's present box, because the ClipModify below
  // sets the clip to that size. The pans have to suit the box the clip ends up in.
  const auto visible = cover_fractions(video->project, video->clip, 1.0f, 1.0f);
  if (!visible) return std::unexpected(std::string("the video's size isn't known"));
  // Shares this near 1 leave no room to pan. A 16:9 video covering a 9:16 canvas shows about 0.32
  // of its width and all of its height, so it goes on. This test stands ahead of find_faces, which
  // has to go through the file.
  if (visible->vw > 0.97f && visible->vh > 0.97f)
    return std::unexpected(
        std::string("the video already has the canvas's shape: there's nothing to follow (reformat "
                    "to 9:16 first)"));
  auto faces = find_faces(video->path);
  if (!faces) return std::unexpected(faces.error());
  if (faces->empty()) return std::unexpected(std::string("no face found in that video"));
  std::vector<FacePoint> points;
  // The points keep the file's seconds. follow_path answers in the same seconds, and
  // follow_keys_for_clip then turns them into microseconds from the clip's start.
  for (const auto& f : *faces) points.push_back({f.time, f.center_x, f.center_y});
  const auto keys = follow_keys_for_clip(follow_path(points, *visible), video->clip);

  namespace cmd = qm_core::commands;
  using cmd::CommandCall;
  std::vector<Built> calls;
  // The fit comes first in the list: cover with a still pan of 0, 0 over the full canvas, which is
  // the window the keys below were computed for.
  calls.push_back(CommandCall::from_args<cmd::clip::clip_modify::ClipModify>(
      json{{"clip_ids", json::array({*clip_id})},
           {"x", 0.0},
           {"y", 0.0},
           {"width", 1.0},
           {"height", 1.0},
           {"fit", {{"mode", "cover"}, {"x", 0.0}, {"y", 0.0}}}}));
  auto pan_call = [&](const char* property, json list) {
    return CommandCall::from_args<cmd::clip::keyframes::KeyframeSet>(json{
        {"clip_ids", json::array({*clip_id})}, {"property", property}, {"keys", std::move(list)}});
  };
  // An axis that shows in full has nothing to pan over and gets no keys. With shares of 0.32 and 1
  // only pan_x is keyed.
  if (visible->vw < 0.999f) calls.push_back(pan_call("pan_x", pan_keys_x(keys)));
  if (visible->vh < 0.999f) calls.push_back(pan_call("pan_y", pan_keys_y(keys)));
  if (auto applied = apply_built(host, "Follow the speaker", std::move(calls)); !applied)
    return std::unexpected(applied.error());
  // The path is one first key and then two keys, a hold and a glide, for each move, so 5 keys
  // count as 2 moves. The empty case is kept apart because size() - 1 is unsigned and would wrap.
  const std::size_t moves = keys.empty() ? 0 : (keys.size() - 1) / 2;
  return dispatch::json_text_result(json{{"ok", true}, {"faces", faces->size()}, {"moves", moves}});
}

// Gets a face track, stored or newly found, then walks the clip in half-second steps and maps the
// nearest sample from shares of the video to shares of the canvas.
Answer faces_find(ToolHost& host, const json& args) {
  const std::string* clip_id = clip_id_of(args);
  if (!clip_id) return std::unexpected(std::string("clip_id is required"));
  auto video = clip_and_video(host, *clip_id);
  if (!video) return std::unexpected(video.error());
  const Clip& c = video->clip;
  const auto* media =
      c.media_id ? qm_core::model::project::find_media(video->project, *c.media_id) : nullptr;
  if (media == nullptr) return std::unexpected(std::string("that clip isn't a video"));

  std::vector<FaceSample> track;
  const bool found_before = !media->faces.empty();
  if (found_before) {
    // The stored track is copied into the finder's own sample type, so the loop below reads both
    // sources alike.
    for (const auto& f : media->faces) track.push_back({f.t, f.x, f.y, f.w, f.h});
  } else {
    auto found = find_faces(video->path);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::unexpected(std::string("no face found in that video"));
    std::vector<Built> calls;
    calls.push_back(qm_core::commands::CommandCall::from_args<
                    qm_core::commands::media::media_set_faces::MediaSetFaces>(
        json{{"media_id", media->id.to_string()}, {"faces", face_box_rows(*found)}}));
    // The track is stored before the samples are moved out of `found`. `media` points into the
    // copied project, so this edit doesn't disturb it.
    if (auto applied = apply_built(host, "Find the face", std::move(calls)); !applied)
      return std::unexpected(applied.error());
    track = std::move(*found);
  }

  std::vector<CanvasFace> on_canvas;
  float left = 0, top = 0, right = 0, bottom = 0, tallest = 0;
  // When the video's size isn't known, both shares count as 1, as if the whole video showed in the
  // box.
  const auto visible =
      cover_fractions(video->project, c, c.transform.width, c.transform.height).value_or(Visible{});
  const auto map = c.time_map();
  // The end is left out: a 1.2 s clip is sampled at 0, 0.5 and 1.0 s after its start.
  for (std::int64_t at = c.start.us; at < c.start.us + c.duration.us; at += 500'000) {
    // The time map takes timeline microseconds and gives the file's, and the division turns them
    // into the seconds the samples use.
    const double seconds = qm_core::model::timing::source_time(map, static_cast<double>(at)) / 1e6;
    const auto* face = nearest_face(track, seconds);
    // A moment with no sample within 1 s gets no box, so the list may have gaps.
    if (face == nullptr) continue;
    const auto box = qm_core::model::clip::transform_at(c, qm_core::Time{at});
    const auto [pan_x, pan_y] = pans_at(c, at);
    // Turns a pan of −1 to 1 into the left and top edge of the shown window. With a share of 0.4,
    // pan 0 starts at 0.3 and pan 1 at 0.6, where the window ends exactly at the video's edge.
    const float ox = (pan_x + 1) * (1 - visible.vw) / 2, oy = (pan_y + 1) * (1 - visible.vh) / 2;
    // Dividing by the shown share turns a part of the video into a part of the box: a face 0.1
    // wide with 0.4 showing fills 0.25 of the box.
    const float w = face->width / visible.vw * box.width,
                h = face->height / visible.vh * box.height;
    // Places the centre, then steps back half the size to the top-left corner. A centre of 0.5
    // with the window starting at 0.3 and 0.4 wide lands at 0.5 of the box. Less half of 0.25,
    // that gives 0.375.
    const float x = box.x + box.width * (face->center_x - ox) / visible.vw - w / 2;
    const float y = box.y + box.height * (face->center_y - oy) / visible.vh - h / 2;
    // The first box sets the extremes, since the zeros they start with would hold left and top at
    // the canvas's edge.
    if (on_canvas.empty()) {
      left = x, top = y, right = x + w, bottom = y + h, tallest = h;
    } else {
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + w);
      bottom = std::max(bottom, y + h), tallest = std::max(tallest, h);
    }
    on_canvas.push_back({static_cast<double>(at) / 1e6, x, y, w, h});
  }
  // Stays null in the answer when no face was seen during the clip.
  json keep_out = nullptr;
  if (!on_canvas.empty()) {
    const float width = right - left;
    // Widens by 15 % of the covered width on each side, by 15 % of the tallest face above and by
    // 1.5 of it below, then holds to the canvas. Faces from 0.4 to 0.6 across give 0.37 to 0.63.
    const float l = std::max(left - 0.15f * width, 0.0f), t = std::max(top - 0.15f * tallest, 0.0f);
    const float r = std::min(right + 0.15f * width, 1.0f),
                b = std::min(bottom + 1.5f * tallest, 1.0f);
    keep_out = rect_json({l, t, r - l, b - t});
  }
  return dispatch::json_text_result(json{{"ok", true},
                                         {"faces", track.size()},
                                         {"found_before", found_before},
                                         {"on_canvas", face_boxes_on_canvas_json(on_canvas)},
                                         {"keep_out", std::move(keep_out)},
                                         {"note",
                                          "on_canvas: the face's box over the clip's run, timeline "
                                          "seconds and 0–1 of the canvas (x, y the box's "
                                          "top-left), before zooms and punch-ins. keep_out: every "
                                          "place the face goes, widened for the shoulders; keep "
                                          "cards and captions out of it."}});
}

// Plans zooms from the transcript's sentences first and looks for the face last, so a clip without
// words or without long enough sentences is refused before the video is searched.
Answer punch_ins(ToolHost& host, const json& args) {
  const std::string* clip_id = clip_id_of(args);
  if (!clip_id) return std::unexpected(std::string("clip_id is required"));
  float strength = 1.2f;
  // A strength that is missing or not a number leaves the default of 1.2.
  if (const json* given = tools::member(args, "strength"); given && given->is_number())
    strength = given->get<float>();
  auto video = clip_and_video(host, *clip_id);
  if (!video) return std::unexpected(video.error());
  const Clip& c = video->clip;
  if (!c.media_id) return std::unexpected(std::string("that clip isn't a video"));
  const auto* media = qm_core::model::project::find_media(video->project, *c.media_id);
  if (media == nullptr || !media->transcript || media->transcript->words.empty())
    return std::unexpected(std::string("that clip has no transcript yet: transcribe it first"));
  const auto sentences = clip_sentences(media->transcript->words, c);
  // A given strength outside the range is pulled in, not refused: 2 counts as 1.5.
  strength = std::clamp(strength, 1.1f, 1.5f);
  const auto plan = punch_in_plan(sentences, strength);
  if (plan.empty()) return std::unexpected(std::string("no sentences long enough to punch in on"));
  // Without a face the zooms aim at the usual spot.
  const auto faces = find_faces(video->path).value_or(std::vector<FaceSample>{});
  const auto visible =
      cover_fractions(video->project, c, c.transform.width, c.transform.height).value_or(Visible{});
  const std::vector<json> calls = punch_in_zoom_commands(plan, c, faces, visible);
  if (auto applied = apply_calls(host, "Punch-ins", calls); !applied)
    return std::unexpected(applied.error());
  return dispatch::json_text_result(json{{"ok", true}, {"punch_ins", calls.size()}});
}

// The shared argument schema of the two tools that take nothing but a clip.
json clip_only_schema() {
  return json{{"type", "object"},
              {"properties", {{"clip_id", {{"type", "string"}}}}},
              {"required", json::array({"clip_id"})}};
}

}  // namespace

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "reframe_follow") return reframe_follow(host, args);
  if (name == "faces_find") return faces_find(host, args);
  if (name == "punch_ins") return punch_ins(host, args);
  // An empty optional means the name isn't one of these tools, which differs from a tool that ran
  // and answered with an error.
  return std::nullopt;
}

// The names listed here have to match the ones `call` compares with.
json definitions() {
  json out = json::array();
  out.push_back(tools::tool_entry("reframe_follow",
                                  "Makes a video fill its box (a 9:16 reel from 16:9 footage, a "
                                  "square cut) and keeps the speaker's face in frame "
                                  "as they move, like a camera operator: the frame holds while "
                                  "they stay near the middle and glides when they "
                                  "drift. Use after project_reformat to 9:16 on talking-head "
                                  "footage, or on any video set to cover. Faces are "
                                  "found on the device.",
                                  clip_only_schema()));
  out.push_back(tools::tool_entry("faces_find",
                                  "Finds the face in a video clip's file and keeps it on the media "
                                  "(a face track), found once on the device, and "
                                  "returns where it is on the canvas while the clip plays: "
                                  "`on_canvas` (the face box every half second, timeline "
                                  "seconds and 0–1 of the canvas) and `keep_out` (everywhere the "
                                  "face goes, widened for the shoulders) so cards, "
                                  "captions and graphics can stay clear of it. Shorts set to "
                                  "Follow speaker use the track; reframe_follow finds "
                                  "its own.",
                                  clip_only_schema()));
  // The range and default told in this text are the clamp and the starting value in punch_ins, so
  // they change together.
  out.push_back(tools::tool_entry(
      "punch_ins",
      "Adds punch-ins on a talking head, timed to what they say (needs the clip transcribed): "
      "every other sentence "
      "cuts in closer on the face, short punchy lines closest, the way UGC and YouTube edits keep "
      "energy up. One zoom "
      "per sentence; edit or remove them like any zoom.",
      json{{"type", "object"},
           {"properties",
            {{"clip_id", {{"type", "string"}}},
             {"strength",
              {{"type", "number"},
               {"description", "How close the regular punch-in goes, 1.1–1.5 (default 1.2)."}}}}},
           {"required", json::array({"clip_id"})}}));
  return out;
}

}  // namespace qm_mcp::speaker
