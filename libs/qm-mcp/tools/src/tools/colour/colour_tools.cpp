// The colour tools that look at pictures: automatic colour, white balance and colour keys from a
// point, the view of a colour layer's selection, and matching clips to a reference.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/colour/colour.hpp"
#include "tools/shared/timeline_facts.hpp"

namespace qm_mcp::color {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::commands::CommandCall;
namespace grade_bake = qm_core::logic::grade_bake;

namespace {

// Borrows the clip from the project it was looked up in and doesn't own it, so that project has to
// outlive the Point. The coordinates are kept as given; rendered_colour brings them into range.
struct Point {
  const Clip* clip = nullptr;
  double x = 0;
  double y = 0;
  std::int64_t time_us = 0;
};

// `clip_id`, `x`, `y` and `time_us`, read in that order.
Result<Point> point_arguments(const Project& project, const json& args) {
  // The first argument that fails decides the error, so a call with several mistakes reports the
  // clip before the axes and the axes before the time.
  auto clip = clip_argument(project.timeline.clips, args, "clip_id");
  if (!clip) return std::unexpected(std::move(clip.error()));
  Point p{*clip};
  for (const char* axis : {"x", "y"}) {
    const auto it = args.find(axis);
    if (it == args.end() || !it->is_number())
      return std::unexpected(fmt::format("{} is required", axis));
    (axis[0] == 'x' ? p.x : p.y) = it->get<double>();
  }
  // The contains test has to come first: indexing a const json object with an absent key is
  // undefined behaviour.
  const auto t = integer_of(args.contains("time_us") ? &args["time_us"] : nullptr);
  if (!t) return std::unexpected(std::string("time_us is required"));
  p.time_us = *t;
  return p;
}

// The NaN test is needed because std::clamp hands a NaN back unchanged.
double unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Takes the render result whole so that a failed render passes its own error on. Coordinates are
// fractions of the picture, and anything outside is pulled in: x = 1.3 is read as 1.
Result<Rgb> rendered_colour(std::expected<Picture, std::string> jpeg, const Point& p) {
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  return point_colour(*jpeg, unit(p.x), unit(p.y));
}

// Gives callers a concrete cause when nothing could be done; an empty list returns nothing, so
// that they can choose their own message. Entries must carry the "why" key that skip_record
// writes.
std::optional<std::string> first_reason(const json& skipped) {
  if (skipped.empty()) return std::nullopt;
  const json& why = skipped.front()["why"];
  if (!why.is_string()) return std::nullopt;
  return why.get<std::string>();
}

json skip_record(const ClipId& id, std::string why) {
  return json{{"clip_id", id.to_string()}, {"why", std::move(why)}};
}

}  // namespace

// Measures each selected clip, turns the statistics into six slider values and gathers one command
// per clip. The commands are applied together at the end, and a clip that can't be measured is
// listed in the answer without stopping the others.
Answer color_auto(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  const auto ids = selected_clip_ids(project->timeline.clips, args);
  if (ids.empty()) return std::unexpected(std::string("none of those clips are in the project"));
  const bool dry_run =
      args.contains("dry_run") && args["dry_run"].is_boolean() && args["dry_run"].get<bool>();

  json clips = json::array(), skipped = json::array();
  std::vector<CommandCall> calls;
  for (const ClipId& id : ids) {
    const Clip* clip = project->timeline.find_clip(id);
    // An id that no longer resolves is passed over without an entry in `skipped`.
    if (!clip) continue;
    ColorGrade grade = grade_or_neutral(*clip);
    // The picture as the footage setting and the LUT leave it; the rest is what we set.
    ColorGrade measuring;
    // Leaving the current sliders out of the measurement means a second run starts from the same
    // picture and doesn't stack its correction on the first.
    measuring.lut = grade.lut;
    measuring.footage = grade.footage;
    const PixelGrade prepared = prepare_with_lut(measuring);
    auto stats = measure_clip(*project, *clip, prepared, grade_base_pixel, false);
    if (!stats) {
      skipped.push_back(skip_record(id, std::move(stats.error())));
      continue;
    }
    const auto values = stats->auto_grade();
    // The indexes follow the order in which auto_grade fills its array. Only these six fields
    // change; the rest of the clip's grade is carried along in the copy.
    grade.exposure = rounded(values[0]);
    grade.blacks = rounded(values[1]);
    grade.shadows = rounded(values[2]);
    grade.highlights = rounded(values[3]);
    grade.warmth = rounded(values[4]);
    grade.tint = rounded(values[5]);
    clips.push_back(json{{"clip_id", id.to_string()},
                         {"exposure", static_cast<double>(grade.exposure)},
                         {"blacks", static_cast<double>(grade.blacks)},
                         {"shadows", static_cast<double>(grade.shadows)},
                         {"highlights", static_cast<double>(grade.highlights)},
                         {"warmth", static_cast<double>(grade.warmth)},
                         {"tint", static_cast<double>(grade.tint)}});
    calls.push_back(grade_command(id, grade));
  }
  // This comes before the dry-run test, so a dry run with no measurable clip fails just as a real
  // one does.
  if (calls.empty())
    return std::unexpected(first_reason(skipped).value_or("none of those clips have a picture"));
  // A dry run returns the same values in the same form and only leaves out the edit.
  if (!dry_run)
    if (auto applied = apply_step(host, "Auto colour", calls); !applied)
      return std::unexpected(std::move(applied.error()));
  return dispatch::json_text_result(
      json{{"clips", std::move(clips)}, {"skipped", std::move(skipped)}});
}

// Reads the colour from a rendered frame, solves for the slider change that would make it grey and
// adds that to the clip's present warmth and tint.
Answer color_white_balance(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  auto point = point_arguments(*project, args);
  if (!point) return std::unexpected(std::move(point.error()));
  auto colour = rendered_colour(host.render_frame(Time{point->time_us}, 640), *point);
  if (!colour) return std::unexpected(std::move(colour.error()));
  const auto [r, g, b] = *colour;
  // Compares the brightest channel, so a deep but saturated colour still passes; 0.06 is about 15
  // of 255.
  if (std::max({r, g, b}) < 0.06f)
    return std::unexpected(
        std::string("that point is too dark to tell its colour: pick something lighter"));
  // All three channels have to be near the top: clipping has then removed the differences that the
  // solve relies on. A colour such as (1, 1, 0.9) is still accepted.
  if (r > 0.985f && g > 0.985f && b > 0.985f)
    return std::unexpected(std::string(
        "that point is pure white (burnt out): pick a white or grey that still has detail"));
  ColorGrade grade = grade_or_neutral(*point->clip);
  const auto [dw, dt] = white_balance_shift(*colour, grade_bake::look_for(grade));
  // The rendered colour already contains the present warmth, so the shift is added to it instead
  // of replacing it: 20 with a shift of -62.5 becomes -42.5. The clamp keeps the sum in the
  // slider's range.
  grade.warmth = rounded(std::clamp(grade.warmth + dw, -100.0f, 100.0f));
  grade.tint = rounded(std::clamp(grade.tint + dt, -100.0f, 100.0f));
  if (auto applied = apply_step(host, "White balance", {grade_command(point->clip->id, grade)});
      !applied)
    return std::unexpected(std::move(applied.error()));
  return dispatch::json_text_result(json{{"clip_id", point->clip->id.to_string()},
                                         {"warmth", static_cast<double>(grade.warmth)},
                                         {"tint", static_cast<double>(grade.tint)}});
}

// Picking on a colour layer replaces that layer's key. Picking on a clip with media adds a new
// layer over the same time span and leaves the clip itself unchanged.
Answer color_key_pick(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  auto point = point_arguments(*project, args);
  if (!point) return std::unexpected(std::move(point.error()));
  const Clip& clip = *point->clip;
  const bool layer = is_color_layer(clip);
  if (!layer && !clip.media_id)
    return std::unexpected(std::string("pick on a video clip or a color layer"));
  // The end is exclusive: a clip starting at 1,000,000 and lasting 2,000,000 accepts 1,000,000 but
  // rejects 3,000,000.
  if (!(clip.start.us <= point->time_us && point->time_us < clip.start.us + clip.duration.us))
    return std::unexpected(
        std::string("time_us is outside that clip: pick at a moment it is on screen"));
  // For a layer the frame is rendered from the project that project_under_layer builds, so the
  // pick isn't read from the host's ordinary frame as it is for a clip.
  auto colour = layer
                    ? rendered_colour(host.render_project_frame(project_under_layer(*project, clip),
                                                                Time{point->time_us}, 640),
                                      *point)
                    : rendered_colour(host.render_frame(Time{point->time_us}, 640), *point);
  if (!colour) return std::unexpected(std::move(colour.error()));
  const auto key =
      qm_core::model::clip::ClipColorKey::from_color((*colour)[0], (*colour)[1], (*colour)[2]);
  const json key_json = qm_core::rec::to_tree(key);

  std::unordered_set<std::string> known;
  CommandCall edit;
  if (layer) {
    qm_core::commands::clip::clip_set_lut::ClipSetColorKey set;
    set.clip_id = clip.id;
    set.key = key;
    edit = CommandCall(std::move(set));
  } else {
    // The ids have to be collected before the edit is applied; afterwards the new layer would
    // count as known and couldn't be told apart.
    dispatch::extend_with_clip_ids(known, project->timeline.clips);
    qm_core::commands::clip::clip_set_lut::ColorLayerAdd add;
    add.start = clip.start;
    add.duration = clip.duration;
    add.key = key;
    edit = CommandCall(std::move(add));
  }
  if (auto applied = apply_step(host, "Pick colour", {std::move(edit)}); !applied)
    return std::unexpected(std::move(applied.error()));

  std::string layer_id = clip.id.to_string();
  if (!layer) {
    // The project opened above predates the edit, so it is opened again to find the one id that
    // wasn't there before. The add command set up here carries no id of its own.
    auto after = open_project(host);
    const std::optional<std::string> added =
        after ? first_new_clip_id(after->timeline.clips, known) : std::nullopt;
    if (!added) return std::unexpected(std::string("the color layer wasn't added"));
    layer_id = *added;
  }
  return dispatch::json_text_result(json{{"layer_id", layer_id},
                                         {"added_layer", !layer},
                                         {"picked", hex_colour(*colour)},
                                         {"key", key_json}});
}

// Renders the project with one layer's selection made visible and returns the picture with a
// caption. The change stays in the local project and no command is applied, so the timeline isn't
// edited.
Answer color_key_view(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  auto clip = clip_argument(project->timeline.clips, args, "clip_id");
  if (!clip) return std::unexpected(std::move(clip.error()));
  std::int64_t at = (*clip)->start.us;
  // An integer `time_us` wins over `time` in seconds; with neither, the clip's start is shown.
  if (auto t = integer_of(args.contains("time_us") ? &args["time_us"] : nullptr)) {
    at = *t;
  } else if (args.contains("time") && args["time"].is_number()) {
    const double us = args["time"].get<double>() * 1e6;
    // Casting a double beyond the 64-bit range is undefined, so extreme times settle on the
    // limits: 2.5 s becomes 2,500,000, while 1e30 s becomes the maximum.
    at = std::isnan(us)                 ? 0
         : us >= 9.2233720368547748e18  ? std::numeric_limits<std::int64_t>::max()
         : us <= -9.2233720368547748e18 ? std::numeric_limits<std::int64_t>::min()
                                        : static_cast<std::int64_t>(us);
  }
  std::uint32_t width = 960;
  // A negative or non-integer width keeps 960, while 0 is raised to 160 and 5000 lowered to 3840.
  // Clamping in 64 bits before the cast stops large values from wrapping.
  if (auto w = integer_of(args.contains("width") ? &args["width"] : nullptr); w && *w >= 0)
    width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*w, 160, 3840));

  // The switch goes on the copy only; a layer without a key shows its whole picture.
  const qm_core::ClipId id = (*clip)->id;
  const bool found = qm_core::model::project::show_key_selection(*project, id);
  if (!found) return std::unexpected(std::string("clip_id must be a color layer"));
  // Passes this project explicitly because the selection switch exists only in it; render_frame
  // takes no project and couldn't show it.
  auto jpeg = host.render_project_frame(*project, Time{at}, width);
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  json image{{"type", "image"}, {"data", base64(*jpeg)}, {"mimeType", "image/jpeg"}};
  json text{{"type", "text"},
            {"text", fmt::format("Selection at {:.2f} s: in colour, what the layer grades; grey, "
                                 "what it leaves.",
                                 static_cast<double>(at) / 1e6)}};
  return json{{"content", json::array({std::move(image), std::move(text)})}};
}

// Measures the reference once, then gives each other selected clip curves that pull its tone
// levels toward it. All clips go into one step, so a failed measurement is reported per clip but a
// failed edit fails the whole call.
Answer color_match(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  auto reference = clip_argument(project->timeline.clips, args, "reference_id");
  if (!reference) return std::unexpected(std::move(reference.error()));
  float amount = 0.85f;
  if (auto it = args.find("amount"); it != args.end() && it->is_number()) {
    // The amount arrives as a percentage: 50 becomes 0.5 and 150 is limited to 1. If it is absent
    // or not a number, 0.85 stands.
    const double given = it->get<double>() / 100.0;
    amount = std::isnan(given) ? 0.0f : static_cast<float>(std::clamp(given, 0.0, 1.0));
  }
  const auto ids = selected_clip_ids(project->timeline.clips, args);

  const PixelGrade reference_grade = prepare_with_lut(grade_or_neutral(**reference));
  // Reference and targets are measured with the same pixel function and flag, so their levels can
  // be compared.
  auto reference_stats = measure_clip(*project, **reference, reference_grade, grade_pixel, true);
  if (!reference_stats) return std::unexpected(std::move(reference_stats.error()));

  json skipped = json::array();
  std::vector<CommandCall> calls;
  for (const ClipId& id : ids) {
    // The reference may be part of the selection; matching it to itself would only replace its own
    // curves.
    if (id == (*reference)->id) continue;
    const Clip* target = project->timeline.find_clip(id);
    if (!target) continue;
    ColorGrade grade = grade_or_neutral(*target);
    // Measured without its own red, green and blue curves, which the match replaces.
    ColorGrade measuring = grade;
    // Only the measuring copy is cleared. With the old curves left in, the new ones would be
    // computed from tones that vanish once the old ones are replaced.
    if (measuring.curves) {
      measuring.curves->red.clear();
      measuring.curves->green.clear();
      measuring.curves->blue.clear();
    }
    const PixelGrade prepared = prepare_with_lut(measuring);
    auto stats = measure_clip(*project, *target, prepared, grade_pixel, true);
    if (!stats) {
      skipped.push_back(skip_record(id, std::move(stats.error())));
      continue;
    }
    auto curves = match_curves(*stats, *reference_stats, amount);
    // Starts from the clip's existing curves so that anything beyond red, green and blue survives.
    // An empty list from match_curves still overwrites, which removes the old curve of that
    // channel.
    qm_core::model::clip::ColorCurves next =
        grade.curves.value_or(qm_core::model::clip::ColorCurves{});
    next.red = std::move(curves[0]);
    next.green = std::move(curves[1]);
    next.blue = std::move(curves[2]);
    grade.curves = std::move(next);
    calls.push_back(grade_command(id, grade));
  }
  // Reached when each target failed to measure, or when the selection holds nothing but the
  // reference; only the second case has no recorded reason and uses the fallback text.
  if (calls.empty())
    return std::unexpected(
        first_reason(skipped).value_or("choose at least one other clip to match to the reference"));
  if (auto applied = apply_step(host, "Match colour", calls); !applied)
    return std::unexpected(std::move(applied.error()));
  return dispatch::json_text_result(
      json{{"matched", calls.size()}, {"skipped", std::move(skipped)}});
}

}  // namespace qm_mcp::color
