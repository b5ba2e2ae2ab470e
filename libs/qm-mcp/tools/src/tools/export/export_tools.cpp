/*
 * Turns the arguments of the two video export tools into requests for the host, shapes the host's
 * answers, and describes both tools to the agent. A single export reads its arguments first, then
 * passes the checks that can refuse it, then calls the host, and may add a smaller web copy to the
 * answer. An export in several shapes copies one base request per shape and runs them one after
 * another, stopping at the first failure. A refusal travels back as error text and ends the call.
 * Nothing is remembered here from one call to the next.
 */
#include "tools/export/export_tools.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/export/preflight.hpp"
#include "qm/engine/export/web_copy.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/core/edit/document.hpp"
#include "tools/design_review/design_review.hpp"
#include "tools/design_review/sample_words.hpp"
#include "tools/fonts/font_tools.hpp"
#include "tools/shared/time_args.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::export_tools {

using nlohmann::json;
using qm_core::model::project::Aspect;
namespace engine = qm_engine::export_;

namespace {

// Output sides as the engine makes them, and the fastest rate it writes.
constexpr std::uint32_t kLeastSide = 2, kMostSide = 8192, kMostFps = 120;

// A whole number in [least, most] when given; anything else is refused with the range, never
// replaced by a default or the nearest bound.
std::expected<std::optional<std::uint32_t>, std::string> ranged_32(const json& args,
                                                                   std::string_view name,
                                                                   std::uint32_t least,
                                                                   std::uint32_t most) {
  const json* v = tools::member(args, name);
  // Missing and null both give an empty optional inside a successful result, so the caller can
  // tell "not given" from "refused".
  if (!v || v->is_null()) return std::nullopt;
  // Absence was dealt with above, so an empty value here means the argument was there but couldn't
  // be read as a whole number.
  const auto value = engine::optional_uint_arg(args, name);
  // Both ends are allowed. For fps, with 1 and 120, the values 1 and 120 pass while 0 and 121 are
  // refused, and the message quotes the argument as it came.
  if (!value || *value < least || *value > most)
    return std::unexpected(fmt::format("{} must be a whole number from {} to {} (got {})", name,
                                       least, most, v->dump()));
  // The cast can't lose anything: the value is at most `most`, which is itself 32 bits wide.
  return static_cast<std::uint32_t>(*value);
}

// export_video_entry lists the same names in its schema, so the two lists change together. The two
// ProRes names are known here so that read_export_request can refuse them with advice of its own
// instead of the general message.
constexpr std::string_view kFormats[] = {"mp4",       "webm", "gif",    "webp", "mov",
                                         "mov_alpha", "svg",  "lottie", "wav"};

// The format when given and one of the known ones.
std::expected<const std::string*, std::string> read_format(const json& args) {
  // The pointer returned points into args, so it's good only as long as args is. Null inside a
  // successful result means no format was given.
  const json* v = tools::member(args, "format");
  if (!v || v->is_null()) return nullptr;
  // A value that isn't text becomes null here and so ends in the same refusal as an unknown name.
  const std::string* format = v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
  if (format && std::find(std::begin(kFormats), std::end(kFormats), *format) != std::end(kFormats))
    return format;
  std::string names;
  // The separator goes in front of each name but the first, giving "mp4, webm, gif" and so on.
  for (std::string_view f : kFormats) names += (names.empty() ? "" : ", ") + std::string(f);
  return std::unexpected(fmt::format("format must be one of {} (got {})", names, v->dump()));
}

std::expected<std::optional<std::uint64_t>, std::string> read_bitrate(const json& args) {
  const json* b = tools::member(args, "bitrate");
  if (!b || b->is_null()) return std::nullopt;
  const auto value = engine::optional_uint_arg(args, "bitrate");
  // Zero is refused instead of being taken as "choose for me"; leaving the argument out does that.
  // The limits, 1 to 1,000,000,000, are the ones the schema states.
  if (!value || *value == 0 || *value > 1'000'000'000)
    return std::unexpected(std::string("bitrate must be a positive integer in bits/second"));
  return value;
}

// The video codec the host's answer names; H.264 when it names none.
qm_engine::encode::VideoCodec answered_codec(const json& answer) {
  using qm_engine::encode::VideoCodec;
  const json* codec = tools::member(answer, "codec");
  // The name sits one level down, as `codec.video` in the answer, so both steps may find nothing.
  const std::string* video = codec ? tools::text_member(*codec, "video") : nullptr;
  // Comparing with codec_name keeps the spelling in one place, the encoder's. A name that matches
  // none of the three also falls through to H.264.
  for (const VideoCodec c : {VideoCodec::H264, VideoCodec::Hevc, VideoCodec::Vp9})
    if (video && *video == qm_engine::encode::codec_name(c)) return c;
  return VideoCodec::H264;
}

// The answer's "web_copy" when one was asked for (the engine's rules: MP4 and MOV only, kept
// only when clearly smaller), written with the export's own codec.
void finish_export(const json& args, json& answer) {
  // Without an explicit true the host's answer is left just as it is.
  if (!tools::true_member(args, "web_copy") || !answer.is_object()) return;
  // Starts as skipped with a reason, so an answer without a path still tells the agent why there's
  // no web copy.
  engine::WebCopy copy = engine::WebCopySkipped{"no file to make a web copy of"};
  if (const std::string* path = tools::text_member(answer, "path"))
    copy = engine::make_web_copy(*path, answered_codec(answer));
  auto parsed = qm_core::rec::parse_json(engine::web_copy_json(copy));
  // The export is already done at this point, so a result that doesn't parse leaves the key out
  // instead of failing the call.
  if (parsed) answer["web_copy"] = std::move(*parsed);
}

json aspect_enum() {
  return json{{"type", "string"}, {"enum", json::array({"16:9", "9:16", "1:1", "4:5"})}};
}
// A new object each time, like its neighbours, so each tool entry can add its own description
// without changing the other's.
json reframe_enum() {
  return json{{"type", "string"}, {"enum", json::array({"fit", "fill", "follow_cursor"})}};
}
// read_export_request compares against these same four names, so a new quality has to be added in
// both places.
json quality_enum() {
  return json{{"type", "string"}, {"enum", json::array({"web", "standard", "high", "max"})}};
}
json system_fonts_property() {
  return json{{"type", "boolean"},
              {"default", false},
              {"description",
               "When a script's font pack can't be downloaded (offline), export with this "
               "computer's own font for it instead of failing (the preview switches to it too, "
               "so they match). Only when the person agrees."}};
}

}  // namespace

// Fills one request from the arguments and returns at the first one that's wrong, so a half-read
// request never gets out. The order of the steps decides which message is seen when several
// arguments are wrong.
std::expected<ToolExportRequest, std::string> read_export_request(const json& args) {
  ToolExportRequest r;
  if (const std::string* q = tools::text_member(args, "quality")) {
    if (*q != "web" && *q != "standard" && *q != "high" && *q != "max")
      return std::unexpected(std::string("quality must be web, standard, high or max"));
    r.quality = *q;
  }
  auto known = read_format(args);
  if (!known) return std::unexpected(std::move(known.error()));
  const std::string* format = *known;
  // Both names got through read_format, so this is where they stop, with a message that offers
  // formats to use instead.
  if (format && (*format == "mov" || *format == "mov_alpha"))
    return std::unexpected(std::string(
        "ProRes export is only on macOS. Export MP4, or WebM for a see-through video."));
  auto range = dispatch::read_time_range(args);
  if (!range) return std::unexpected(std::move(range.error()));
  r.range = *range;
  auto bitrate = read_bitrate(args);
  if (!bitrate) return std::unexpected(std::move(bitrate.error()));
  r.bitrate = *bitrate;

  if (const std::string* path = tools::text_member(args, "path")) r.path = *path;
  // Each pair ties an argument name to the field it fills, so both sides go through the same
  // check: 2 and 8192 are accepted, 1 and 8193 refused. A side that isn't given leaves its field
  // empty.
  for (auto [name, slot] : {std::pair{"width", &r.width}, std::pair{"height", &r.height}}) {
    auto side = ranged_32(args, name, kLeastSide, kMostSide);
    if (!side) return std::unexpected(std::move(side.error()));
    *slot = *side;
  }
  r.match_source_aspect = tools::true_member(args, "match_source_aspect");
  auto fps = ranged_32(args, "fps", 1, kMostFps);
  if (!fps) return std::unexpected(std::move(fps.error()));
  // Unlike width and height, the rate always ends up as a number: the engine's default stands in
  // when none was given.
  r.fps = fps->value_or(engine::default_tool_fps);
  if (format) r.format = *format;
  // true_member can't tell an explicit false from a missing argument, which suits switches that
  // are off by default. Here false must get through and a missing value must leave the request's
  // own default, so the boolean is read directly.
  if (const json* loop = tools::member(args, "loop"); loop && loop->is_boolean())
    r.loop = loop->get<bool>();
  r.cover_at_start = tools::true_member(args, "cover_at_start");

  if (const std::string* aspect = tools::text_member(args, "aspect")) {
    auto parsed = Aspect::parse(*aspect);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    r.aspect = *parsed;
  }
  auto reframe = dispatch::read_reframe_mode(args);
  if (!reframe) return std::unexpected(std::move(reframe.error()));
  r.reframe = *reframe;
  if (const std::string* short_id = tools::text_member(args, "short_id")) {
    // The parser's own error is dropped for a fixed text that names the argument, while a bad
    // aspect passes its parser's message on.
    auto id = qm_core::ShortId::parse(*short_id);
    if (!id) return std::unexpected(std::string("short_id is not a short's id"));
    r.short_id = *id;
  }
  return r;
}

// The call's own arguments, then the review's blocking notes, the font packs' check and the
// sample words: a wrong format or range is said first, as no review would mend it.
Answer export_video(ToolHost& host, const json& args) {
  auto request = read_export_request(args);
  if (!request) return std::unexpected(std::move(request.error()));
  // The sound alone has no picture for the review or the sample words to judge.
  const bool picture = request->format != "wav";
  // accept_review skips this check altogether. The result of with_project is dropped, so if the
  // job doesn't run, the list simply stays empty and the missing project isn't reported at this
  // step.
  if (picture && !tools::true_member(args, "accept_review")) {
    json blockers = json::array();
    (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
      blockers = design_review::export_blockers(d.project());
      return json(nullptr);
    });
    if (auto refusal = engine::review_refusal(blockers))
      return std::unexpected(std::move(*refusal));
  }
  // Runs for sound-only exports too, unlike the checks before and after it, and neither
  // accept_review nor allow_samples turns it off.
  if (auto refusal = fonts::export_font_refusal(host, args))
    return std::unexpected(std::move(*refusal));
  // Has its own switch and its own read of the project, so accepting the review doesn't also let
  // sample words through, nor the other way round.
  if (picture && !tools::true_member(args, "allow_samples")) {
    std::vector<std::string> findings;
    // Without an open project there is nothing to check; the export says so itself.
    (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
      findings = design_review::sample_words(d.project());
      return json(nullptr);
    });
    if (auto refusal = engine::sample_words_refusal(findings))
      return std::unexpected(std::move(*refusal));
  }
  auto answer = host.export_video(*request);
  if (!answer) return answer;
  // Must come after the success test, since it reads the path and codec of the finished file, and
  // before the answer is turned into the tool's text, or the web copy would be missing from it.
  finish_export(args, *answer);
  return dispatch::json_text_result(*answer);
}

namespace {

// Which shape failed and why, what was written before it, and (when MP4 itself can't be
// made here, as on a computer without a hardware H.264 encoder) how to get the shapes anyway.
std::string variants_failure(const Aspect& shape, const std::string& error, const json& written) {
  std::string text = "export_variants makes an MP4 of each shape; the " + shape.fmt() +
                     " one couldn't be made: " + error;
  // Has to be told apart from the list below, which ends by overwriting its last character: with
  // no files that would be the colon.
  if (written.empty()) {
    text += " No file was written.";
  } else {
    text += " Written before it:";
    for (const json& f : written) {
      const json* path = tools::member(f, "path");
      // export_variants stores null when the host named no path, and such a file is shown as "(a
      // file)".
      text += " " +
              (path && path->is_string() ? path->get<std::string>() : std::string("(a file)")) +
              ",";
    }
    // Each path was added with a comma after it, so the last comma becomes the full stop: "a.mp4,
    // b.mp4," turns into "a.mp4, b.mp4.".
    text.back() = '.';
  }
  // The hint depends on the wording of the host's error, in capitals. The search is in `error` and
  // not in `text`, because `text` contains "MP4" from its first sentence.
  if (error.find("MP4") != std::string::npos)
    text +=
        " export_video with `aspect` and `format` \"webm\" or \"gif\" makes one shape at a "
        "time without an MP4 encoder.";
  return text;
}

}  // namespace

Answer export_variants(ToolHost& host, const json& args) {
  // Asked once, ahead of the loop, so a refusal comes before any shape has been written.
  if (auto refusal = fonts::export_font_refusal(host, args))
    return std::unexpected(std::move(*refusal));
  const json* aspects = tools::member(args, "aspects");
  if (!aspects) return std::unexpected(std::string("aspects is required"));
  if (!aspects->is_array())
    return std::unexpected(std::string("aspects: expected a list of shapes such as \"16:9\""));
  // The whole list is parsed before the first export, so a bad shape at the end, as in "16:9" then
  // "abc", is refused with no file made. Order is kept and repeats aren't removed: a shape given
  // twice is exported twice.
  std::vector<Aspect> shapes;
  for (const json& item : *aspects) {
    if (!item.is_string())
      return std::unexpected(std::string("aspects: expected a shape text such as \"16:9\""));
    auto parsed = Aspect::parse(item.get_ref<const std::string&>());
    if (!parsed) return std::unexpected("aspects: " + parsed.error());
    shapes.push_back(*parsed);
  }
  // An empty list passes the array test and the loop above without complaint, so it's caught here;
  // otherwise the call would succeed with no files.
  if (shapes.empty()) return std::unexpected(std::string("give at least one shape in aspects"));
  // Holds what the shapes have in common. Fields not set here, such as the format and the path,
  // keep the request's own defaults.
  ToolExportRequest base;
  if (const std::string* q = tools::text_member(args, "quality")) base.quality = *q;
  auto fps = ranged_32(args, "fps", 1, kMostFps);
  if (!fps) return std::unexpected(std::move(fps.error()));
  base.fps = fps->value_or(engine::default_tool_fps);
  auto reframe = dispatch::read_reframe_mode(args);
  if (!reframe) return std::unexpected(std::move(reframe.error()));
  base.reframe = *reframe;

  json files = json::array();
  for (const Aspect& shape : shapes) {
    // A fresh copy for each shape, so what's set for one doesn't carry over to the next.
    ToolExportRequest one = base;
    one.aspect = shape;
    auto answer = host.export_video(one);
    // Files from earlier shapes stay on disk. They aren't returned as a result, so the error text
    // is where the agent learns their paths.
    if (!answer) return std::unexpected(variants_failure(shape, answer.error(), files));
    json file = json::object();
    file["aspect"] = shape.fmt();
    const std::string* path = tools::text_member(*answer, "path");
    // The key is kept with null when the host gives no path, so the files line up with the shapes
    // in the request.
    file["path"] = path ? json(*path) : json(nullptr);
    if (const json* codec = tools::member(*answer, "codec")) file["codec"] = *codec;
    files.push_back(std::move(file));
  }
  return dispatch::json_text_result(json{{"files", std::move(files)}});
}

json export_video_entry() {
  json p = json::object();
  p["path"] = json{{"type", "string"}};
  // The schema gives no limits for width, height and fps. They're enforced when the call is read,
  // by ranged_32, whose message states the range.
  p["width"] = json{{"type", "integer"}};
  p["height"] = json{{"type", "integer"}};
  p["fps"] = json{{"type", "integer"}};
  p["start"] = json{{"type", "integer"}};
  p["end"] = json{{"type", "integer"}};
  p["loop"] = json{{"type", "boolean"}};
  p["cover_at_start"] = json{{"type", "boolean"}};
  p["web_copy"] = json{
      {"type", "boolean"},
      {"description",
       "MP4 or MOV: also save a smaller MP4 for uploading beside it (name-web.mp4: at most 1440 "
       "px, 4–10 Mb/s, fast start); the answer says where and how big."}};
  p["short_id"] = json{{"type", "string"},
                       {"description",
                        "Export a short (project_get lists `timeline.shorts`): its pieces back to "
                        "back, in its shape. Video formats only."}};
  json aspect = aspect_enum();
  aspect["description"] =
      "Export the whole video in another shape than the canvas, laid out again (Export › "
      "Settings › Shape).";
  p["aspect"] = std::move(aspect);
  json reframe = reframe_enum();
  reframe["description"] =
      "With aspect: fit keeps everything (bars), fill covers the shape (sides cut), "
      "follow_cursor fills and glides after the recording's pointer. Default fit.";
  p["reframe"] = std::move(reframe);
  // Holds the same names as kFormats in another order. A name added only here would be offered and
  // then refused by read_format; one added only there would work but not be offered.
  p["format"] = json{{"type", "string"},
                     {"enum", json::array({"mp4", "mov", "mov_alpha", "webm", "gif", "webp",
                                           "lottie", "svg", "wav"})}};
  p["match_source_aspect"] =
      json{{"type", "boolean"},
           {"default", false},
           {"description",
            "Auto output: use the main footage's cropped source ratio instead of the designed "
            "canvas. Keeps the requested short edge (1080 by default); preview/export render with "
            "this ratio. Explicit opt-in, never silently crops a designed canvas."}};
  json quality = quality_enum();
  quality["description"] =
      "Video quality preset (default standard). Constant-quality on Apple Silicon/Windows OS "
      "hardware encoders; preset bitrate on Intel Macs. Higher quality can make much larger "
      "files.";
  p["quality"] = std::move(quality);
  // The bounds repeat those in read_bitrate, which does the refusing.
  p["bitrate"] = json{
      {"type", "integer"},
      {"minimum", 1},
      {"maximum", 1000000000},
      {"description",
       "Explicit average bitrate in bits/second, e.g. 8000000. Overrides constant-quality mode "
       "for H.264/HEVC. A target, not a guaranteed file size or quality floor."}};
  p["system_fonts"] = system_fonts_property();
  // Lifts the design review alone; the font check and the sample words can still stop the export.
  p["accept_review"] =
      json{{"type", "boolean"},
           {"description",
            "true: export although the design review's high defects would hold it back (its "
            "suggestions never do). Only when the person asked for it this way; tell them why."}};
  p["allow_samples"] =
      json{{"type", "boolean"},
           {"description",
            "true: export although presets still show their sample words. Only when the person "
            "wants those words."}};
  // There's no "required" list, so a call with no arguments is valid and exports with the
  // defaults.
  return tools::tool_entry(
      "export_video",
      "Exports the open project: MP4 (default; H.264 where this computer has a hardware "
      "encoder for it, else VP9 with AAC sound: the answer's `codec` says which), MOV (ProRes 422 "
      "HQ, for editing; macOS "
      "only), see-through video for laying graphics over footage elsewhere (mov_alpha: ProRes "
      "4444 with sound, for editors, macOS only; webm: VP9, for the web, no sound, on every "
      "computer; the canvas background is left out), GIF or WebP (animated, no sound — keep "
      "them short and ≤ 720 px wide, 15–24 fps). Width and height default to 1080p in the "
      "canvas aspect. `start`/`end` (µs) export part of the timeline; without them the play "
      "area if set, else everything. Lottie (.json, for apps and sites) and SVG (animated, for "
      "the web) are for graphics only (titles, shapes, pictures; no video), up to 30 s: shapes "
      "stay vectors, text keeps its exact look, `loop` (default true). `cover_at_start` shows "
      "the project's cover (project_set_cover) for 0.1 s before an MP4 or MOV, so apps that use "
      "the first frame as the thumbnail pick it. Returns the file path (and, for Lottie/SVG, "
      "notes on anything simplified). `wav` writes the sound alone (16-bit stereo PCM at 48 kHz: "
      "the mix, loudness target and limiter as the video's sound has them) for the same range.",
      json{{"type", "object"}, {"properties", std::move(p)}});
}

// Offers only the settings export_variants reads, so width, format, bitrate and the time range are
// left out.
json export_variants_entry() {
  json p = json::object();
  // minItems says in the schema what export_variants also checks itself, so an empty list is
  // refused even when the schema wasn't applied.
  p["aspects"] = json{{"type", "array"}, {"items", aspect_enum()}, {"minItems", 1}};
  p["quality"] = quality_enum();
  p["fps"] = json{{"type", "integer"}};
  json reframe = reframe_enum();
  reframe["description"] =
      "How the video goes into each shape: fit (default), fill, or follow_cursor.";
  p["reframe"] = std::move(reframe);
  p["system_fonts"] = system_fonts_property();
  return tools::tool_entry(
      "export_variants",
      "Exports the whole video in several shapes in one go (16:9, 9:16, 1:1, 4:5), each laid "
      "out again to fit (responsive presets re-flow), one MP4 after another, named after the "
      "project and the shape. Same size and quality rules as export_video. Returns each file's "
      "path.",
      json{{"type", "object"},
           {"properties", std::move(p)},
           {"required", json::array({"aspects"})}});
}

}  // namespace qm_mcp::export_tools
