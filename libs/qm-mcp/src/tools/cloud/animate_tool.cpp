/*
 * Turns a picture clip into a video clip in three stages: a snapshot copied out of the project, a
 * long generation that runs outside with_project, and one batch of commands that puts the result
 * on the timeline. Bad arguments, a missing key and clips that aren't pictures are refused before
 * the generation starts. The snapshot then supplies the time, box, fit, lane and stack order for
 * the batch. The host hears of progress along the way and of the changed project only after the
 * batch succeeds.
 */
#include "tools/cloud/animate_tool.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::generate {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_ai::animate::AnimateModel;
using qm_core::model::timeline::LaneKey;

namespace {

constexpr const char* k_tool = "clip_animate_picture";

// What the tool needs of the open project, copied out so the long generation holds nothing.
struct Snapshot {
  clip::Clip clip;
  std::string media_path;
  qm_core::model::media::MediaKind kind = qm_core::model::media::MediaKind::image;
  std::string aspect = "16:9";
  std::vector<LaneKey> stack;
  std::vector<clip::Clip> clips;
};

// Three outcomes are told apart: an error of with_project itself, a refusal found inside the
// callback, and the copied data. The callback returns an empty answer in each case, so its
// refusals travel out through `refusal`.
std::expected<Snapshot, std::string> snapshot(ToolHost& host, const std::string& id) {
  const auto package = host.project_path();
  std::optional<Snapshot> out;
  std::string refusal;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    const auto& p = d.project();
    const clip::Clip* c = nullptr;
    // Ids are compared as text, so a malformed id needs no parsing and ends as "no clip".
    for (const auto& each : p.timeline.clips)
      if (each.id.to_string() == id) c = &each;
    if (!c) {
      refusal = "no clip " + id;
      return json();
    }
    const auto* media = qm_core::model::project::media_of(p, *c);
    if (!media) {
      refusal = "that clip has no picture";
      return json();
    }
    Snapshot s{*c, media->path, media->kind, "16:9", p.timeline.lane_stack(), p.timeline.clips};
    // A relative media path is joined to the project's own path, because the picture is later
    // opened outside the project. With no project path it stays as it is.
    if (fs::path(s.media_path).is_relative() && package) s.media_path = (*package / s.media_path).string();
    // An aspect that doesn't serialise to a string leaves the "16:9" set above.
    if (const json a = qm_core::rec::to_tree(p.aspect); a.is_string()) s.aspect = a.get<std::string>();
    out = std::move(s);
    return json();
  });
  if (!read) return std::unexpected(read.error());
  if (!refusal.empty()) return std::unexpected(refusal);
  if (!out) return std::unexpected(std::string("no clip"));
  return std::move(*out);
}

// Gives none for a missing, negative or fractional value; 5.0 counts as fractional here because
// JSON stores it as a float.
std::optional<std::uint32_t> whole_seconds(const json& args) {
  const json* v = tools::member(args, "seconds");
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Unsigned values are read separately, since one above the signed 64-bit maximum would not
  // survive the signed read. Both ways clamp to the 32-bit maximum before the cast, which would
  // otherwise wrap: 4294967301 would become 5.
  if (v->is_number_unsigned())
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(),
                                                              std::numeric_limits<std::uint32_t>::max()));
  if (v->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(v->get<std::int64_t>(),
                                                           std::numeric_limits<std::uint32_t>::max()));
}

// The picture as JPEG for the upload, its longer side at most 1920 pixels.
std::expected<std::string, std::string> picture_jpeg(const std::string& path) {
  auto picture = qm_engine::sprite::load_picture(path, 1920);
  if (!picture || picture->width == 0 || picture->height == 0)
    return std::unexpected("can't read the picture: " + qm_core::text::utf8::lossy(path));
  auto jpeg = qm_engine::preview::encode_jpeg(picture->pixels, picture->width, picture->height, 90);
  if (!jpeg) return std::unexpected(jpeg.error());
  return std::string(jpeg->begin(), jpeg->end());
}

// All the calls go in as one batch under one label, which is what makes them a single undo step.
Answer apply(ToolHost& host, const std::string& label, const std::vector<qm_core::commands::CommandCall>& calls) {
  return host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
}

}  // namespace

// "Red Car, 2nd try" gives "red-car-2nd-try". The fallback keeps a label without ASCII letters or
// digits from producing "animated-.mp4".
std::string file_slug(std::string_view label) {
  std::string slug = qm_ai::cloud::ascii_slug(label, 5);
  return slug.empty() ? "clip" : slug;
}

fs::path generated_folder() { return videos_dir() / "Generated"; }

std::expected<AnimateModel, std::string> read_animate_model(const json& args, AnimateModel fallback) {
  const std::string* name = tools::text_member(args, "model");
  if (!name) return fallback;
  if (auto m = qm_ai::animate::model_from_name(*name)) return *m;
  return std::unexpected("unknown model " + *name);
}

// The optional tells "no clip on this track" from "lane 0 is in use": the first gives 0, the
// second 1. Gaps are not filled, so lanes 0 and 3 give 4.
std::uint16_t next_lane_on_track(const std::vector<clip::Clip>& clips, clip::TrackKind track) {
  std::optional<std::uint16_t> highest;
  for (const auto& c : clips)
    if (c.track == track) highest = std::max(highest.value_or(0), c.lane_index);
  return highest ? static_cast<std::uint16_t>(*highest + 1) : 0;
}

std::vector<LaneKey> stack_with_lane_ahead(std::vector<LaneKey> stack, std::uint16_t lane, clip::TrackKind clip_track,
                                           std::uint16_t clip_lane) {
  const LaneKey added{clip::TrackKind::Broll, lane};
  // Erased before the search, so the lane can't stand in the stack twice and `at` isn't
  // invalidated by the erase. With the stack [A, B, C], the clip on B and A being added, this
  // leaves [B, C] and the insert gives [B, A, C].
  std::erase(stack, added);
  const auto at = std::find(stack.begin(), stack.end(), LaneKey{clip_track, clip_lane});
  if (at == stack.end())
    stack.push_back(added);
  else
    stack.insert(at + 1, added);
  return stack;
}

Answer clip_animate_picture(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "clip_id");
  if (!id) return std::unexpected(std::string("give the clip_id"));
  auto model = read_animate_model(args, AnimateModel::Gen4Turbo);
  if (!model) return std::unexpected(model.error());
  // Checked before the project is read and the picture encoded, as neither is of use without a
  // key.
  if (!qm_ai::animate::has_runway_key())
    return std::unexpected(std::string("add a Runway key in Settings › AI & Transcription › Providers"));
  auto snap = snapshot(host, *id);
  if (!snap) return std::unexpected(snap.error());
  using Kind = qm_core::model::media::MediaKind;
  // Sound and video each get their own message; for video it names the tool that makes a still,
  // which can then be animated.
  if (snap->kind == Kind::audio) return std::unexpected(std::string("that clip is sound, with no picture"));
  if (snap->kind == Kind::video)
    return std::unexpected(
        std::string("that's a video: make a still of the moment first (clip_freeze_frame), then animate it"));
  auto jpeg = picture_jpeg(snap->media_path);
  if (!jpeg) return std::unexpected(jpeg.error());

  qm_ai::animate::AnimateRequest request;
  request.picture = std::move(*jpeg);
  request.picture_type = "image/jpeg";
  if (const std::string* prompt = tools::text_member(args, "prompt")) request.prompt = *prompt;
  request.aspect = snap->aspect;
  // A missing or unusable length becomes 5 seconds, which lies within the range ai_media_status
  // lists for each of the four models.
  request.seconds = whole_seconds(args).value_or(5);
  request.model = *model;
  const std::string label = snap->clip.label.value_or("picture");
  const fs::path output = generated_folder() / ("animated-" + file_slug(label) + ".mp4");

  host.task_progress(k_tool, 0.1f);
  // Progress is coarse: 0.1 before the request, 0.5 while the status is "RUNNING" and 0.2 for any
  // other status.
  auto made = qm_ai::animate::animate_picture(request, output, [&](const std::string& status) {
    host.task_progress(k_tool, status == "RUNNING" ? 0.5f : 0.2f);
  });
  if (!made) return std::unexpected(made.error().text());
  const std::string path = qm_core::text::utf8::lossy(made->native());
  // The finished file is probed because the media entry is built from the result, and the clip's
  // length below depends on that entry's duration.
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return std::unexpected(probed.error().text());
  auto entry = media_tools::existing_media_or_new(host, std::move(*probed));
  if (!entry) return std::unexpected(std::move(entry.error()));

  const clip::Clip& picture = snap->clip;
  // The clip keeps the picture's length unless the video is shorter. An 8 s picture with a 5 s
  // video becomes 5 s, a 3 s picture stays 3 s, and an unknown video length leaves the picture's.
  std::int64_t duration = picture.duration.us;
  if (entry->duration) duration = std::min(duration, entry->duration->us);
  const std::uint16_t lane = next_lane_on_track(snap->clips, clip::TrackKind::Broll);
  const auto stack = stack_with_lane_ahead(snap->stack, lane, picture.track, picture.lane_index);
  const json fit = picture.fit ? qm_core::rec::to_tree(*picture.fit) : json("cover");
  // Start and box are copied from the picture so the video covers the same spot at the same time.
  // The volume of 0 keeps any sound in the generated file out of the mix.
  json place = {{"media_id", entry->id.to_string()},
                {"track", "broll"},
                {"lane_index", lane},
                {"start", picture.start.us},
                {"duration", duration},
                {"rect",
                 {{"x", picture.transform.x},
                  {"y", picture.transform.y},
                  {"width", picture.transform.width},
                  {"height", picture.transform.height}}},
                {"fit", fit},
                {"volume", 0.0},
                {"label", label}};
  // The import comes first because the second command refers to the media by its id. The picture's
  // deletion shares the batch, so one undo brings the picture back and takes the video away.
  auto read = dispatch::read_command_list(json::array(
      {json{{"command", "media_import"}, {"args", json{{"media", qm_core::rec::to_tree(*entry)}}}},
       json{{"command", "clip_add_from_media"}, {"args", std::move(place)}},
       json{{"command", "lane_stack_set"}, {"args", json{{"order", qm_core::rec::to_tree(stack)}}}},
       json{{"command", "clip_delete"}, {"args", json{{"clip_ids", json::array({*id})}}}}}));
  if (!read) return std::unexpected(read.error());
  auto answer = apply(host, "Animate picture", *read);
  // A failed batch returns here, before project_changed, so the host isn't told of a change that
  // didn't happen. The generated file stays on disk.
  if (!answer) return answer;
  host.project_changed();
  host.task_progress(k_tool, 1.0f);
  json result = *answer;
  result["file"] = path;
  result["model"] = std::string(qm_ai::animate::model_name(*model));
  // Counted from the seconds requested, not from the clip's length on the timeline: a 3 s picture
  // animated with the default reports the credits for 5 s.
  result["credits"] = qm_ai::animate::clip_credits(*model, request.seconds);
  return dispatch::json_text_result(result);
}

json clip_animate_picture_entry() {
  json p = json::object();
  p["clip_id"] = json{{"type", "string"}};
  // These names have to be ones model_from_name accepts, because read_animate_model refuses the
  // rest. Only clip_id is required below; the model and the length have defaults.
  p["model"] = json{{"type", "string"}, {"enum", json::array({"gen4_turbo", "hailuo3", "kling3.0_pro", "wan3"})}};
  p["seconds"] = json{{"type", "integer"}};
  p["prompt"] = json{{"type", "string"}};
  return tools::tool_entry(
      "clip_animate_picture",
      "Turns a picture clip into a video clip with the person's Runway key: the clip takes the picture's lane, "
      "time and frame and the picture goes, in one undo step. `model`: gen4_turbo (default, 5 or 10 s, cheapest), "
      "hailuo3 (5–15 s), kling3.0_pro (3–15 s), wan3 (2–30 s). `prompt` says what moves (\"slow push in, steam "
      "rising from the cup\"); keep it about motion, not new content. Costs the person's Runway credits (say so "
      "before using it unasked); takes a few minutes. A video's still: run clip_freeze_frame first.",
      json{{"type", "object"}, {"properties", std::move(p)}, {"required", json::array({"clip_id"})}});
}

}  // namespace qm_mcp::generate
