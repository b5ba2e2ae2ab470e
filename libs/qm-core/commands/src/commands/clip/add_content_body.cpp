/*
 * Builds one new clip for each add command and hands it to logic::place_new_clip, whose result is
 * returned unchanged. Each run starts from Clip::make with the command's start and duration, fills
 * a content value, and moves that into the clip just before placing it. Numbers outside their
 * range are mostly pulled back to the nearest limit, while an unusable colour, rectangle or
 * missing path data ends the run with an error before anything is placed. The project itself is
 * read for placement and, in the generator's case, for the brand accent.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "logic/new_clips.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::clip_add_content {

namespace {

using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipKind;
using model::clip::ShapeKind;
using model::clip::TrackKind;

float at_least_zero(float v) { return v < 0 ? 0.0f : v; }

// Each of the four values is limited on its own: {-2, 4, 0, 8} becomes {0, 4, 0, 8}. The array is
// taken by value, so the command's arguments stay as given.
std::array<float, 4> at_least_zero(std::array<float, 4> values) {
  for (float& v : values) v = at_least_zero(v);
  return values;
}

// Lines, arrows, asterisks and open paths are drawn by their stroke; a gradient always fills.
bool line_like(const ClipAddShape& args) {
  switch (args.shape) {
    case ShapeKind::line:
    case ShapeKind::arrow:
    case ShapeKind::asterisk:
      return true;
    case ShapeKind::path:
      // A path counts as open when its data holds no close command in either case: "M0 0 L10 10"
      // is line-like, "M0 0 L10 0 L5 8 Z" is not.
      return !args.gradient && args.path && args.path->find_first_of("Zz") == std::string::npos;
    default:
      return false;
  }
}

// The view points into the caller's string, so it may be used only while the command's arguments
// live.
std::string_view given(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view{};
}

}  // namespace

Result run(const Project& project, const ClipAddShape& args) {
  Clip clip = Clip::make(ClipKind::Shape, TrackKind::Shapes, args.start, args.duration);
  clip.label = std::string(logic::display_name(args.shape));

  auto& box = clip.transform;
  // A box of 20% by 30% of the canvas, centred because 0.4 + 0.1 and 0.35 + 0.15 both give 0.5. It
  // is set before put_in_rect, which works on this same box.
  box.x = 0.4f, box.y = 0.35f, box.width = 0.2f, box.height = 0.3f;
  if (auto placed = logic::put_in_rect(box, args.rect); !placed)
    return std::unexpected(std::move(placed.error()));

  if (args.shape == ShapeKind::path && (!args.path || text::trim_space(*args.path).empty()))
    return std::unexpected(edit::CoreError::invalid("path shapes need `path` (SVG path data)"));
  const bool lines = line_like(args);

  // The defaults mirror each other: line-like shapes get a white stroke and no fill, the others a
  // fill and no stroke. An empty result means no colour and leaves the content's field unset.
  auto stroke = logic::given_colour(args.stroke, lines ? "#FFFFFF" : "", true);
  if (!stroke) return std::unexpected(std::move(stroke.error()));
  auto fill = logic::given_colour(args.fill, lines ? "" : "#E7226C", true);
  if (!fill) return std::unexpected(std::move(fill.error()));

  model::clip::ShapeContent content;
  content.shape = args.shape;
  if (!stroke->empty()) content.stroke = std::move(*stroke);
  if (!fill->empty()) content.fill = std::move(*fill);
  // Reads content.stroke, so it has to come after the stroke is stored. Without a given width, a
  // line-like or stroked shape gets 6 and a shape with only a fill gets 0.
  content.stroke_width =
      at_least_zero(args.stroke_width.value_or(lines || content.stroke ? 6.0f : 0.0f));
  content.stroke_style = args.stroke_style.value_or(model::clip::StrokeStyle{});
  if (args.shape == ShapeKind::rectangle) {
    content.corner_radius = at_least_zero(args.corner_radius.value_or(16.0f));
    if (args.corners) content.corners = at_least_zero(*args.corners);
    if (args.stroke_sides) content.stroke_sides = at_least_zero(*args.stroke_sides);
  } else {
    content.corner_radius = 0;
  }
  // Five sides unless given, kept within 3 to 64, so a request for 200 is stored as 64.
  content.sides = std::clamp<std::uint8_t>(args.sides.value_or(5), 3, 64);
  content.inner_ratio = std::clamp(args.inner_ratio.value_or(0.45f), 0.05f, 1.0f);
  content.gradient = args.gradient;
  content.shadow = args.shadow;
  content.path = args.path;
  content.view_box = args.view_box;
  content.privacy = args.privacy;
  clip.content = ClipContent(std::move(content));

  return logic::place_new_clip(project, std::move(clip));
}

Result run(const Project& project, const ClipAddGenerator& args) {
  Clip clip = Clip::make(ClipKind::Effect, TrackKind::Effects, args.start, args.duration);
  clip.label = std::string(logic::display_name(args.generator));
  if (auto placed = logic::put_in_rect(clip.transform, args.rect); !placed)
    return std::unexpected(std::move(placed.error()));

  auto colour = logic::given_colour(args.color, "#FFFFFF", false);
  if (!colour) return std::unexpected(std::move(colour.error()));

  model::clip::GeneratorContent content;
  content.generator = args.generator;
  content.color = std::move(*colour);
  // A blank accent counts as not given. The order is the command's accent, then the project's
  // brand accent, and with neither the content keeps its initial value.
  const std::string_view accent = text::trim_space(given(args.accent));
  if (!accent.empty()) {
    auto parsed = logic::parse_hex_colour(accent, false);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    content.accent = std::move(*parsed);
  } else if (const auto& brand = project.presentation.brand) {
    content.accent = brand->accent;
  }
  content.values = args.values;
  for (float& v : content.values) v = std::clamp(v, 0.0f, 1.0f);
  content.density = std::clamp(args.density.value_or(1.0f), 0.1f, 8.0f);
  content.speed = std::clamp(args.speed.value_or(1.0f), 0.0f, 8.0f);
  content.seed = args.seed;
  clip.content = ClipContent(std::move(content));

  return logic::place_new_clip(project, std::move(clip));
}

Result run(const Project& project, const ClipAddCamera& args) {
  Clip clip = Clip::make(ClipKind::Effect, TrackKind::Effects, args.start, args.duration);
  clip.label = "Camera";
  model::clip::CameraContent content;
  content.include_video = args.include_video;
  // Without a lens the content's own initial value stays; a given one is limited, so 5 becomes 12.
  if (args.lens) content.lens = std::clamp(*args.lens, 12.0f, 300.0f);
  content.sort_by_depth = args.sort_by_depth;
  clip.content = ClipContent(std::move(content));
  return logic::place_new_clip(project, std::move(clip));
}

Result run(const Project& project, const ClipAddLight& args) {
  const bool spot = args.kind == model::clip::LightKind::spot;
  Clip clip = Clip::make(ClipKind::Effect, TrackKind::Effects, args.start, args.duration);
  clip.label = spot ? "Spot light" : "Light";

  auto& t = clip.transform;
  // The canvas spans 0 to 1, so these limits let a light stand up to two canvas widths or heights
  // outside it on either side.
  t.x = std::clamp(args.x.value_or(0.5f), -2.0f, 3.0f);
  t.y = std::clamp(args.y.value_or(0.35f), -2.0f, 3.0f);
  t.width = 1, t.height = 1;
  // The strength is kept as the clip's opacity, not in the light's content, so whatever changes
  // the opacity changes the light's strength too.
  t.opacity = std::clamp(args.strength.value_or(1.0f), 0.0f, 1.0f);
  t.z = std::clamp(args.z.value_or(-500.0f), -20000.0f, 20000.0f);

  model::clip::LightContent content;
  content.kind = args.kind;
  const std::string_view colour = text::trim_space(given(args.color));
  // Blank text is caught here because it means the warm default, not a colour that failed to
  // parse.
  if (colour.empty()) {
    content.color = "#FFE9C7";
  } else {
    auto parsed = logic::parse_hex_colour(colour, false);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    content.color = std::move(*parsed);
  }
  content.range = std::clamp(args.range.value_or(1600.0f), 50.0f, 20000.0f);
  content.cone = std::clamp(args.cone.value_or(50.0f), 5.0f, 170.0f);
  content.softness = std::clamp(args.softness.value_or(0.4f), 0.0f, 1.0f);
  content.ambient = std::clamp(args.ambient.value_or(0.25f), 0.0f, 1.0f);
  content.shadow = std::clamp(args.shadow.value_or(0.5f), 0.0f, 1.0f);
  clip.content = ClipContent(std::move(content));

  return logic::place_new_clip(project, std::move(clip));
}

}  // namespace qm_core::commands::clip::clip_add_content
