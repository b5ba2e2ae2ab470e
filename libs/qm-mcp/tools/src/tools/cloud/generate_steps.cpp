/*
 * Carries a generate tool from its arguments to the finished edit. clip_snapshot copies a clip and
 * its surroundings out of the project, the readers turn JSON arguments into values, and the
 * picture steps produce the JPEG to send. run_video_generation then makes the file and its media
 * entry, and apply_edits writes the outcome to the project as one batch. The lane and stack
 * helpers work on the lists they are given, so with a snapshot they see the timeline as it was
 * when copied, not later edits.
 */
#include "tools/cloud/generate_steps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qm/ai/resample.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/export/sizing.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"

namespace qm_mcp::generate {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_ai::animate::AnimateModel;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::model::media::MediaKind;
using qm_core::model::timeline::LaneKey;
using qm_engine::sprite::Picture;

// The fallback keeps a name built as "extended-" + slug + ".mp4" from ending in a bare dash.
std::string file_slug(std::string_view label) {
  std::string slug = qm_ai::cloud::ascii_slug(label, 5);
  return slug.empty() ? "clip" : slug;
}

fs::path generated_folder() { return videos_dir() / "Generated"; }

// The callback can only hand back an Answer, so the copy and the refusal text leave through the
// captured `out` and `refusal`, and `read` itself tells only whether the host could run the
// callback.
std::expected<ClipSnapshot, std::string> clip_snapshot(ToolHost& host, const std::string& clip_id) {
  const auto package = host.project_path();
  std::optional<ClipSnapshot> out;
  std::string refusal;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    const auto& p = d.project();
    const clip::Clip* c = nullptr;
    // Ids are compared as text, so an argument that isn't a well-formed id finds nothing and needs
    // no parsing of its own.
    for (const auto& each : p.timeline.clips)
      if (each.id.to_string() == clip_id) c = &each;
    if (!c) {
      refusal = "no clip " + clip_id;
      return json();
    }
    const auto* media = qm_core::model::project::media_of(p, *c);
    if (!media) {
      refusal = "that clip has no picture";
      return json();
    }
    if (media->kind == MediaKind::audio) {
      refusal = "that clip is sound, with no picture";
      return json();
    }
    // Copied by value throughout: `p`, `c` and `media` point into the document and must not be
    // used once the callback has returned.
    ClipSnapshot s;
    s.clip = *c;
    s.media_path = media->path;
    // A relative path is taken from the project package. Without a package it stays relative.
    if (fs::path(s.media_path).is_relative() && package)
      s.media_path = (*package / s.media_path).string();
    // When the aspect doesn't serialise to a string, the snapshot keeps its "16:9" default.
    if (const json a = qm_core::rec::to_tree(p.aspect); a.is_string())
      s.aspect = a.get<std::string>();
    s.stack = p.timeline.lane_stack();
    s.clips = p.timeline.clips;
    // An unknown size counts as 1920 x 1080, and a recorded 0 is raised to 1 so that ratios can be
    // taken from it.
    s.media_width = std::max<std::uint32_t>(media->width.value_or(1920), 1);
    s.media_height = std::max<std::uint32_t>(media->height.value_or(1080), 1);
    const auto frame = qm_engine::export_::canvas_size(p.aspect);  // the render frame, even sides
    s.canvas_width = static_cast<float>(frame.width);
    s.canvas_height = static_cast<float>(frame.height);
    s.kind = media->kind;
    out = std::move(s);
    return json();
  });
  // The order matters: the host's own failure first, then the refusal set in the callback, and
  // last an empty `out`, which covers a success reported without a snapshot.
  if (!read) return std::unexpected(read.error());
  if (!refusal.empty()) return std::unexpected(refusal);
  if (!out) return std::unexpected(std::string("no clip"));
  return std::move(*out);
}

// The result of with_project is dropped on purpose: if the project can't be read, the default set
// beforehand is the answer.
std::string project_aspect_text(ToolHost& host) {
  std::string aspect = "16:9";
  (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
    if (const json a = qm_core::rec::to_tree(d.project().aspect); a.is_string())
      aspect = a.get<std::string>();
    return json();
  });
  return aspect;
}

// The match is exact, so "Photo" is refused, not read as photo.
std::expected<qm_ai::stock::StockKind, std::string> read_stock_kind(const json& args) {
  const std::string* kind = tools::text_member(args, "kind");
  if (!kind || *kind == "photo") return qm_ai::stock::StockKind::photo;
  if (*kind == "video") return qm_ai::stock::StockKind::video;
  return std::unexpected("kind is photo or video, not " + *kind);
}

std::expected<AnimateModel, std::string> read_animate_model(const json& args,
                                                            AnimateModel fallback) {
  // A null `model` counts as absent. The object test comes first in both lines so that an iterator
  // is dereferenced only when it was found in an object.
  const auto given = args.is_object() ? args.find("model") : args.end();
  if (!args.is_object() || given == args.end() || given->is_null()) return fallback;
  auto m = qm_ai::animate::model_from_value(*given);
  if (!m) return std::unexpected("unknown model " + m.error());
  return *m;
}

// White space alone counts as empty: "  " is refused for Wan3 and Hailuo3, and goes on as "" for
// the other two models.
std::expected<std::string, std::string> read_prompt(const json& args, AnimateModel model) {
  const std::string* given = tools::text_member(args, "prompt");
  std::string prompt(given ? qm_core::text::utf8::trim_white_space(*given) : std::string_view{});
  if (prompt.empty() && (model == AnimateModel::Wan3 || model == AnimateModel::Hailuo3))
    return std::unexpected(std::string(qm_ai::animate::model_name(model)) +
                           " needs a `prompt`: say what happens in the clip");
  return prompt;
}

std::uint32_t read_seconds(const json& args) {
  const json* v = tools::member(args, "seconds");
  // is_number_integer holds for signed and unsigned values but not for floats, so 8.0 gives 5, not
  // 8.
  if (!v || !v->is_number_integer()) return 5;
  constexpr auto most = std::numeric_limits<std::uint32_t>::max();
  // Unsigned values are read as such because a large one would turn negative as int64 and wrongly
  // give 5. 4294967296 is held to 4294967295; the model's own range isn't applied here.
  if (v->is_number_unsigned())
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), most));
  const auto s = v->get<std::int64_t>();
  if (s < 0) return 5;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(s, most));
}

std::optional<std::int64_t> read_start(const json& args) {
  const json* v = tools::member(args, "start");
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Held to the int64 maximum before the cast; otherwise a huge start would become negative
  // instead of staying late.
  if (v->is_number_unsigned())
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(v->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
  return std::max<std::int64_t>(v->get<std::int64_t>(), 0);
}

Picture resize_triangle(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  return qm_ai::picture::resample(picture, width, height, qm_ai::picture::Filter::triangle);
}

std::expected<std::string, std::string> picture_to_jpeg(const Picture& picture) {
  // `sized` is declared outside the `if` because `use` may point at it until the encoding is done.
  // A picture that already fits is encoded from the caller's pixels without a copy.
  Picture sized;
  const Picture* use = &picture;
  if (const auto [w, h] = qm_ai::picture::fit_inside(picture.width, picture.height, 1920);
      w != picture.width || h != picture.height) {
    sized = resize_triangle(picture, w, h);
    use = &sized;
  }
  auto jpeg = qm_engine::preview::encode_jpeg(use->pixels, use->width, use->height, 90);
  if (!jpeg) return std::unexpected(jpeg.error());
  return std::string(jpeg->begin(), jpeg->end());
}

std::expected<Picture, std::string> read_picture_file(const std::string& path) {
  std::error_code ec;
  // The error_code overloads report a bad path as false instead of throwing. The second test tells
  // a missing file from a folder or other non-file.
  if (!fs::is_regular_file(path, ec)) {
    if (!fs::exists(path, ec))
      return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory).message());
    return std::unexpected(std::string("not a file"));
  }
  // The format is judged by the name before decoding: "A.JPG" passes, while a valid picture
  // without an extension is refused. The lambda takes unsigned char because std::tolower is
  // undefined for negative values.
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::string_view known[] = {".png", ".jpg", ".jpeg", ".webp",
                                               ".bmp", ".gif", ".tif",  ".tiff"};
  if (std::find(std::begin(known), std::end(known), ext) == std::end(known))
    return std::unexpected(
        std::string("the picture format could not be determined from the file name"));
  // The largest possible limit keeps the picture at its own size. An empty picture is refused here
  // so that later resizing and encoding have pixels to work with.
  auto picture = qm_engine::sprite::load_picture(path, std::numeric_limits<std::uint32_t>::max());
  if (!picture || picture->width == 0 || picture->height == 0)
    return std::unexpected(std::string("not a picture this program can decode"));
  return std::move(*picture);
}

bool lane_is_free(const std::vector<clip::Clip>& clips, clip::TrackKind track, std::uint16_t lane,
                  std::int64_t start, std::int64_t duration) {
  // Both spans are half-open. With a clip at 2..5 s, a span of 5..8 s is free because 5 > 5 fails,
  // while 4..8 s is not.
  for (const auto& c : clips)
    if (c.track == track && c.lane_index == lane && c.start.us < start + duration &&
        c.start.us + c.duration.us > start)
      return false;
  return true;
}

// The optional tells "no clip on the track" from "highest lane is 0", which give 0 and 1. Gaps
// aren't reused: lanes 0 and 3 give 4.
std::uint16_t next_lane_on_track(const std::vector<clip::Clip>& clips, clip::TrackKind track) {
  std::optional<std::uint16_t> highest;
  for (const auto& c : clips)
    if (c.track == track) highest = std::max(highest.value_or(0), c.lane_index);
  return highest ? static_cast<std::uint16_t>(*highest + 1) : 0;
}

std::vector<LaneKey> stack_with_lane_ahead(std::vector<LaneKey> stack, std::uint16_t lane,
                                           clip::TrackKind clip_track, std::uint16_t clip_lane) {
  const LaneKey added{clip::TrackKind::Broll, lane};
  // Erased before the search, so the lane can't end up in the stack twice and `at` isn't
  // invalidated. Adding B-roll 2 ahead of B-roll 0 turns [B-roll 2, B-roll 0, B-roll 1] into
  // [B-roll 0, B-roll 2, B-roll 1].
  std::erase(stack, added);
  const auto at = std::find(stack.begin(), stack.end(), LaneKey{clip_track, clip_lane});
  if (at == stack.end())
    stack.push_back(added);
  else
    stack.insert(at + 1, added);
  return stack;
}

std::vector<LaneKey> stack_with_lane_behind(std::vector<LaneKey> stack, std::uint16_t lane,
                                            clip::TrackKind clip_track, std::uint16_t clip_lane) {
  const LaneKey added{clip::TrackKind::Images, lane};
  std::erase(stack, added);
  const auto at = std::find(stack.begin(), stack.end(), LaneKey{clip_track, clip_lane});
  // Inserting at end() would put the lane last, so a missing clip lane is sent to begin() instead.
  // Images 0 behind B-roll 1 turns [B-roll 0, B-roll 1] into [B-roll 0, images 0, B-roll 1].
  stack.insert(at == stack.end() ? stack.begin() : at, added);
  return stack;
}

// The file must be written by now, since the entry is built from what the probe reads. Callers
// pass the entry on to media_import.
std::expected<qm_core::model::media::MediaRef, std::string> media_for_file(ToolHost& host,
                                                                           const fs::path& file) {
  auto probed = qm_engine::probe::probe_media(qm_core::text::utf8::lossy(file.native()));
  if (!probed) return std::unexpected(probed.error().text());
  return media_tools::existing_media_or_new(host, std::move(*probed));
}

std::expected<GeneratedVideo, std::string> run_video_generation(
    ToolHost& host, std::string_view tool, const qm_ai::animate::AnimateRequest& request,
    const fs::path& output) {
  host.task_progress(tool, 0.1f);
  auto made = qm_ai::animate::animate_picture(request, output, [&](const std::string& status) {
    host.task_progress(tool, status == "RUNNING" ? 0.5f : 0.2f);
  });
  if (!made) return std::unexpected(made.error().text());
  // Uses the path handed back in `made`, not `output`, so the entry and the report follow the file
  // the run names.
  auto entry = media_for_file(host, *made);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return GeneratedVideo{*made, std::move(*entry)};
}

CanvasRect clip_rect(const clip::Clip& c) {
  return {c.transform.x, c.transform.y, c.transform.width, c.transform.height};
}

clip::ImageFit clip_fit_or_cover(const clip::Clip& c) {
  return c.fit ? c.fit->mode : clip::ImageFit::cover;
}

// Boxes are in fractions of the canvas, not pixels, so this holds at any canvas size.
CanvasRect whole_canvas() { return {0, 0, 1, 1}; }

// Goes into the batch ahead of the command that places the clip, because that one names the media
// by its id.
CommandCall media_import(const qm_core::model::media::MediaRef& media) {
  return qm_core::commands::media::media_import::MediaImport{media};
}

Answer apply_edits(ToolHost& host, const std::string& label, std::span<const CommandCall> calls,
                   const json& extra) {
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
  // A failed batch returns before project_changed, so no change is announced for it.
  if (!answer) return answer;
  host.project_changed();
  json result = *answer;
  // A key in `extra` replaces one of the same name in the edit result.
  for (const auto& [key, value] : extra.items()) result[key] = value;
  return dispatch::json_text_result(result);
}

}  // namespace qm_mcp::generate
