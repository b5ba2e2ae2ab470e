/*
 * Makes a picture or a short video from a text prompt and places it on the timeline. A provider is
 * chosen first, then the project's aspect is read, the media is generated and probed, and a batch
 * imports it and adds its clip. A picture then gets a second edit that scales it up slowly, which
 * has to wait for the clip id the first edit reports. The project is opened for short reads and
 * edits only, not during the generation.
 */
#include "tools/cloud/broll_tool.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "qm/ai/broll.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::broll_tools {

using nlohmann::json;
using qm_ai::broll::BrollProvider;
using qm_core::ClipId;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia;
using qm_core::commands::media::media_import::MediaImport;
using qm_core::model::clip::TrackKind;

namespace {

// A missing key, a string or a fraction such as 2.5 gives nothing, so the caller's default applies
// instead of an error.
std::optional<std::int64_t> integer(const json& args, const char* key) {
  const json* v = tools::member(args, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // The JSON library keeps large positive integers as unsigned. They are capped before the cast,
  // so 9223372036854775808 becomes the largest signed value and not a negative one.
  if (v->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT64_MAX));
  return v->get<std::int64_t>();
}

// The calls go in as one batch under one label, and the answer is the report of what that batch
// changed.
Answer apply(ToolHost& host, const std::string& label,
             const std::vector<qm_core::commands::CommandCall>& calls) {
  return host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
}

}  // namespace

Answer broll_generate(ToolHost& host, const json& args) {
  const std::string* prompt = tools::text_member(args, "prompt");
  // A prompt of nothing but white space counts as missing. Trimming is for this test alone: the
  // prompt is sent as it was given.
  if (!prompt || qm_core::text::utf8::trim_white_space(*prompt).empty())
    return std::unexpected(std::string("prompt is required"));
  const qm_ai::broll::NamedBrollProvider* chosen = nullptr;
  if (const std::string* asked = tools::text_member(args, "provider")) {
    // A provider asked for by name is matched against the list without looking for its key here,
    // and an unknown name is an error, not a reason to fall back to another service.
    for (const auto& p : qm_ai::broll::broll_providers())
      if (*asked == p.name) chosen = &p;
    if (!chosen) return std::unexpected("unknown provider " + *asked);
  } else {
    // The list's order decides: the first provider with a saved key wins, so reordering that list
    // changes which service an unnamed request uses.
    for (const auto& p : qm_ai::broll::broll_providers())
      if (qm_ai::keys::has_provider_key(p.key)) {
        chosen = &p;
        break;
      }
    if (!chosen)
      return std::unexpected(
          std::string("add an OpenAI, Gemini, Stability AI or Higgsfield key in Settings › AI & "
                      "Transcription › Providers"));
  }
  // Missing and negative starts both become 0, the beginning of the timeline.
  const std::int64_t start = std::max<std::int64_t>(integer(args, "start").value_or(0), 0);
  std::string aspect = "16:9";
  // An aspect whose serialized form isn't a string leaves 16:9 in place. The empty JSON returned
  // only satisfies the Answer type; the value travels out through the captured string.
  auto read_aspect = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    const json form = qm_core::rec::to_tree(d.project().aspect);
    if (form.is_string()) aspect = form.get<std::string>();
    return json();
  });
  if (!read_aspect) return std::unexpected(read_aspect.error());
  std::uint32_t seconds = 5;
  // A missing or negative length leaves the default of 5.
  if (auto s = integer(args, "seconds"); s && *s >= 0) seconds = static_cast<std::uint32_t>(*s);

  host.task_progress("broll_generate", 0.05f);
  qm_ai::broll::BrollOptions options;
  // The callback holds host by reference and runs during the generation below. The status
  // "in_progress" shows as half done and other statuses as 0.15.
  options.on_status = [&](const std::string& status) {
    host.task_progress("broll_generate", status == "in_progress" ? 0.5f : 0.15f);
  };
  auto made = qm_ai::broll::generate_broll({*prompt, aspect, seconds, chosen->provider},
                                           videos_dir() / "Generated", options);
  if (!made) return std::unexpected(made.error().text());
  host.task_progress("broll_generate", 0.9f);
  const std::string path = qm_core::text::utf8::lossy(made->string());
  // A file this tool has just written: never a built-in catalogue path.
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return std::unexpected(probed.error().text());
  // The probed file may match media the project already has, so the id used from here on is the
  // returned entry's, not one assumed to be new.
  auto entry = media_tools::existing_media_or_new(host, std::move(*probed));
  if (!entry) return std::unexpected(std::move(entry.error()));

  // The provider decides between video and picture, not the probed file. The track, the volume or
  // length, and the push-in all follow from this one flag.
  const bool video = chosen->provider == BrollProvider::Higgsfield;
  // How long a picture stays, in µs: 3,000,000 by default and at least 500,000, so a duration of 0
  // or 200,000 gives half a second.
  const std::int64_t shown =
      std::max<std::int64_t>(integer(args, "duration").value_or(3'000'000), 500'000);
  ClipAddFromMedia place;
  place.media_id = entry->id;
  place.track = video ? TrackKind::Broll : TrackKind::Images;
  place.start = qm_core::Time{start};
  place.fit = qm_core::model::clip::ImageFit::cover;
  // A video is silenced and gets no explicit duration, so the duration argument has no effect on
  // it. A picture has no length of its own and needs one, along with a box covering the whole
  // canvas.
  if (video) {
    place.volume = 0.0f;
  } else {
    place.duration = qm_core::Time{shown};
    place.rect = qm_core::commands::clip::clip_add_content::CanvasRect{0, 0, 1, 1};
  }
  // The import precedes the clip because the clip refers to the media by id.
  const std::vector<CommandCall> read = {MediaImport{*entry}, std::move(place)};
  auto answer = apply(host, "Add AI B-roll", read);
  if (!answer) return answer;
  json result = *answer;
  // Without a reported clip id there is nothing to attach keyframes to, and the picture stays as
  // placed, without the push-in.
  if (!video && result.contains("added_clip_ids") && result["added_clip_ids"].is_array() &&
      !result["added_clip_ids"].empty()) {
    const auto added = ClipId::parse(result["added_clip_ids"][0].get<std::string>());
    if (!added) return std::unexpected(std::string("the new clip's id doesn't read"));
    namespace kf = qm_core::commands::clip::keyframes;
    // The key times run from 0 to the clip's length whatever its start on the timeline is. With
    // the default length, scale goes from 1.0 at 0 to 1.08 at 3,000,000 µs; using the same value
    // as the clip's duration makes the push last exactly as long as the picture.
    const CommandCall push = kf::KeyframeSet{
        {*added},
        qm_core::model::animation::AnimProp::Scale,
        {kf::Key{qm_core::Time{0}, 1.0f, qm_core::model::animation::easing::Linear{}},
         kf::Key{qm_core::Time{shown}, 1.08f, {}}}};
    auto pushed = host.with_project([&](qm_core::edit::Document& d) {
      return dispatch::apply_and_report(
          d, [&](qm_core::edit::Document& doc) { return doc.apply(push); });
    });
    if (!pushed) return pushed;
  }
  // The change is announced once, after both edits, so listeners see the picture with its
  // movement.
  host.project_changed();
  host.task_progress("broll_generate", 1.0f);
  // The result is the first edit's report, which holds the new clip's id, with two fields added;
  // the keyframe edit's own report is dropped.
  result["file"] = path;
  result["provider"] = chosen->name;
  return dispatch::json_text_result(result);
}

// The units differ: start and duration are in µs, seconds is in whole seconds and concerns video
// only. The provider names have to equal those in the provider list, since the run compares them
// as text.
json broll_generate_entry() {
  json p = json::object();
  p["prompt"] = json{{"type", "string"}};
  p["provider"] = json{{"type", "string"},
                       {"enum", json::array({"openai", "gemini", "stability", "higgsfield"})}};
  p["start"] = json{{"type", "integer"}, {"description", "µs (default 0)."}};
  p["duration"] = json{{"type", "integer"}, {"description", "µs a picture stays (default 3 s)."}};
  p["seconds"] = json{{"type", "integer"}, {"description", "Video length: 5 or 10 (default 5)."}};
  return tools::tool_entry(
      "broll_generate",
      "Makes B-roll from a description with the person's own key and puts it on the timeline at "
      "`start`: a "
      "picture (provider openai, gemini or stability; it fills the frame with a slow push-in, on "
      "the images "
      "track) or a 5 or 10 s video clip (provider higgsfield; on the B-roll track). Describe a "
      "concrete shot: "
      "subject, setting, light, lens (\"close-up of hands typing on a laptop, warm morning light, "
      "shallow depth "
      "of field\"). Leave text out of the prompt (titles go on as text layers). Without "
      "`provider`, the first "
      "with a saved key is used (pictures before video). Video takes a few minutes. Returns the "
      "clip id and file.",
      json{
          {"type", "object"}, {"properties", std::move(p)}, {"required", json::array({"prompt"})}});
}

}  // namespace qm_mcp::broll_tools
