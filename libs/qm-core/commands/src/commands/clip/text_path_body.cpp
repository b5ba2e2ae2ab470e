#include "commands/body.hpp"
#include "commands/clip/clip_ops.hpp"
#include "commands/clip/share_checks.hpp"
#include "qm/core/commands/clip/path_anim.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logic/listed_clips.hpp"
#include "qm/core/model/path_geom.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::clip::path_anim {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::PathPoint;
using model::clip::ShapeKind;
using model::clip::TextPath;
using model::clip::TextPathShape;
using ViewBox = std::array<float, 4>;

constexpr ViewBox kUnitBox{0, 0, 100, 100};
// The path of a text that is put on a path with no path of its own.
constexpr const char* kArch = "M0 80 C30 20 70 20 100 80";
// A followed pen path that is flat in one direction still gets a box this wide (share of the
// canvas).
constexpr float kMinBoxSide = 0.05f;

struct DrawnPath {
  std::vector<PathPoint> points;
  bool closed = false;
};

struct LayerPath {
  std::optional<std::string> d;
  TextPathShape shape = TextPathShape::path;
  std::optional<ViewBox> view_box;
  model::clip::Transform transform;
};

enum class ColorState { not_given, blank, colour };

struct Prepared {
  ColorState color_state = ColorState::not_given;
  std::string colour;
  std::optional<DrawnPath> drawn;
  float aspect = 16.0f / 9.0f;
  std::optional<LayerPath> layer;
  bool new_path = false;
};

std::optional<CoreError> read_colour(const std::string& given, Prepared& out) {
  const std::string_view t = text::utf8::trim_ascii_space(given);
  if (t.empty()) {
    out.color_state = ColorState::blank;
    return std::nullopt;
  }
  const auto digits = model::hex_colour_digits(t, {.hash = model::HashRule::optional});
  if (!digits) return CoreError::invalid(std::string(t) + " isn't a colour like #FFFFFF");
  out.color_state = ColorState::colour;
  out.colour = model::upper_hex_colour(*digits);
  return std::nullopt;
}

float canvas_ratio(const model::project::Aspect& aspect) {
  const auto [w, h] = aspect.sides();
  if (h == 0) return 1.0f;
  return static_cast<float>(static_cast<double>(w) / static_cast<double>(h));
}

// A pen path that fills only part of its box: the text takes the box round the outline itself
// (the curve, flattened finely, not its handles), where it stands in the layer's turned box,
// and the view box round the same outline, so that the path stays where it is on the canvas.
// A side flat in one direction is widened about its middle to the smallest box a drawn path
// gets.
void fit_box_to_outline(LayerPath& out, float aspect) {
  const ViewBox vb = *out.view_box;
  const float vw = std::max(vb[2], 0.001f), vh = std::max(vb[3], 0.001f);
  const auto flat = model::path_geom::parse_svg_path(*out.d, 1, 1, std::max(vw, vh) / 2000);
  constexpr float kFar = std::numeric_limits<float>::infinity();
  float x0 = kFar, x1 = -kFar, y0 = kFar, y1 = -kFar;
  for (const auto& sub : flat)
    for (const auto& pt : sub.points) {
      if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) continue;
      x0 = std::min(x0, pt.x), x1 = std::max(x1, pt.x), y0 = std::min(y0, pt.y),
      y1 = std::max(y1, pt.y);
    }
  if (!(x0 <= x1) || !(y0 <= y1)) return;
  model::clip::Transform& t = out.transform;
  // The least side, in view box units.
  const float least_x = t.width > 0 ? kMinBoxSide / t.width * vw : 0;
  const float least_y = t.height > 0 ? kMinBoxSide / t.height * vh : 0;
  if (x1 - x0 < least_x) x0 -= (least_x - (x1 - x0)) / 2, x1 = x0 + least_x;
  if (y1 - y0 < least_y) y0 -= (least_y - (y1 - y0)) / 2, y1 = y0 + least_y;
  // The new box unturned, as shares of the canvas, and its centre turned with the layer's box
  // about that box's centre (in the aspect space, where turns are not sheared).
  const float fx0 = (x0 - vb[0]) / vw, fx1 = (x1 - vb[0]) / vw, fy0 = (y0 - vb[1]) / vh,
              fy1 = (y1 - vb[1]) / vh;
  const double cx = t.x + t.width / 2.0, cy = t.y + t.height / 2.0;
  const double w = (fx1 - fx0) * t.width, h = (fy1 - fy0) * t.height;
  const double sx = t.x + (fx0 + fx1) / 2.0 * t.width, sy = t.y + (fy0 + fy1) / 2.0 * t.height;
  const double a = double(t.rotation) * std::numbers::pi / 180;
  const double dx = (sx - cx) * aspect, dy = sy - cy;
  const double nx = cx + (std::cos(a) * dx - std::sin(a) * dy) / aspect,
               ny = cy + std::sin(a) * dx + std::cos(a) * dy;
  t.x = float(nx - w / 2);
  t.y = float(ny - h / 2);
  t.width = float(w);
  t.height = float(h);
  out.view_box = ViewBox{x0, y0, x1 - x0, y1 - y0};
}

std::expected<LayerPath, CoreError> path_of_layer(const Project& project, const ClipId& id) {
  const Clip* source = project.timeline.find_clip(id);
  if (!source) return std::unexpected(CoreError::not_found("clip", id));
  const auto no_path = [&] {
    return std::unexpected(
        CoreError::invalid("clip " + id.to_string() +
                           " has no path to follow: pick a pen, pencil, line or ellipse layer"));
  };
  const auto* shape =
      source->content ? std::get_if<model::clip::ShapeContent>(&*source->content) : nullptr;
  if (!shape) return no_path();
  LayerPath out;
  out.transform = source->transform;
  switch (shape->shape) {
    case ShapeKind::line:
    case ShapeKind::arrow:
      out.d = "M0 50 L100 50";
      out.view_box = kUnitBox;
      break;
    case ShapeKind::ellipse:
      out.shape = TextPathShape::ellipse;
      break;
    case ShapeKind::path:
      if (!shape->path) return no_path();
      out.d = *shape->path;
      out.view_box = shape->view_box.value_or(kUnitBox);
      fit_box_to_outline(out, std::max(canvas_ratio(project.aspect), 0.05f));
      break;
    default:
      return no_path();
  }
  return out;
}

// The checks that need no clip, then the listed clips, then the layer to follow.
std::expected<Prepared, CoreError> prepare(const Project& project, const TextPathSet& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  if (args.start && !within(*args.start, -1, 2))
    return std::unexpected(CoreError::out_of_range("start", -1, 2, *args.start));
  if (args.sweep && !within(*args.sweep, 10, 360))
    return std::unexpected(CoreError::out_of_range("sweep", 10, 360, *args.sweep));
  if (args.path_width && !within(*args.path_width, 0.5f, 40))
    return std::unexpected(CoreError::out_of_range("path_width", 0.5, 40, *args.path_width));
  Prepared p;
  if (args.path_color)
    if (auto e = read_colour(*args.path_color, p)) return std::unexpected(std::move(*e));
  if (args.points) {
    if (args.points->size() < 2)
      return std::unexpected(CoreError::invalid("a drawn path needs at least two points"));
    for (const PathPoint& pt : *args.points) {
      const bool ok = within(pt.x, -1, 2) && within(pt.y, -1, 2) &&
                      (!pt.out || (within((*pt.out)[0], -1, 2) && within((*pt.out)[1], -1, 2)));
      if (!ok)
        return std::unexpected(
            CoreError::invalid("points are 0–1 of the canvas (a little past the edges is fine)"));
    }
    p.drawn = DrawnPath{*args.points, args.closed.value_or(false)};
  }
  p.aspect = canvas_ratio(project.aspect);
  if (args.view_box) {
    const ViewBox& vb = *args.view_box;
    if (!std::ranges::all_of(vb, [](float v) { return std::isfinite(v); }) || !(vb[2] > 0) ||
        !(vb[3] > 0))
      return std::unexpected(CoreError::invalid("view_box needs a width and height above 0"));
  }
  if (args.d && model::path_geom::parse_svg_path(*args.d, 1, 1, 1).empty())
    return std::unexpected(
        CoreError::invalid("d isn't path data with a length (e.g. \"M0 50 C30 0 70 0 100 50\")"));
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& c = **found;
    if (!c.content || !std::holds_alternative<model::clip::TextContent>(*c.content))
      return std::unexpected(CoreError::invalid("clip " + id.to_string() + " isn't text"));
  }
  if (args.from_clip) {
    auto layer = path_of_layer(project, *args.from_clip);
    if (!layer) return std::unexpected(std::move(layer.error()));
    p.layer = std::move(*layer);
  }
  p.new_path = args.points.has_value() || p.layer.has_value() || args.shape.has_value();
  return p;
}

// The text's box refitted round the drawn path, keeping its angle, and the points put into it.
void fit_box_to_drawn(Clip& clip, const DrawnPath& drawn, float aspect, TextPath& path) {
  model::clip::Transform& t = clip.transform;
  auto fitted =
      fit_path_box(drawn.points, drawn.closed, {t.x, t.y, t.width, t.height, t.rotation}, aspect);
  t.x = fitted.box.x;
  t.y = fitted.box.y;
  t.width = fitted.box.width;
  t.height = fitted.box.height;
  path.points = std::move(fitted.points);
  path.closed = drawn.closed;
}

void set_text_path(Clip& clip, const TextPathSet& args, const Prepared& p) {
  if (!clip.content) return;
  auto* text = std::get_if<model::clip::TextContent>(&*clip.content);
  if (!text) return;
  if (args.remove) {
    text->path.reset();
    return;
  }
  // A text that is not on a path only gets one from a call that names a path.
  if (!text->path && !p.new_path) return;
  TextPath path = text->path.value_or(TextPath{});
  if (p.layer) {
    clip.transform.x = p.layer->transform.x;
    clip.transform.y = p.layer->transform.y;
    clip.transform.width = p.layer->transform.width;
    clip.transform.height = p.layer->transform.height;
    clip.transform.rotation = p.layer->transform.rotation;
    path.shape = p.layer->shape;
    path.d = p.layer->d;
    path.view_box = p.layer->view_box;
    path.points.clear();  // drawn points would win over the layer's path
  }
  if (p.drawn) {
    fit_box_to_drawn(clip, *p.drawn, p.aspect, path);
    path.shape = TextPathShape::path;
  } else if (args.closed) {
    path.closed = *args.closed;
  }
  if (args.shape) path.shape = *args.shape;
  if (args.d) {
    path.d = *args.d;
    if (!p.drawn) path.points.clear();  // else the new data would be hidden by old points
  }
  if (args.view_box) path.view_box = *args.view_box;
  if (args.sweep) path.sweep = *args.sweep;
  if (args.start) path.start = *args.start;
  if (args.align) path.align = *args.align;
  if (args.side) path.side = *args.side;
  if (args.upright) path.upright = *args.upright;
  if (args.show_path) path.show_path = *args.show_path;
  if (p.color_state == ColorState::blank) path.path_color.reset();
  if (p.color_state == ColorState::colour) path.path_color = p.colour;
  if (args.path_width) path.path_width = *args.path_width;
  if (path.shape == TextPathShape::path && path.points.empty() && !path.d) {
    path.d = kArch;
    path.view_box = kUnitBox;
  }
  text->path = std::move(path);
}

}  // namespace

Result run(const Project& project, const TextPathSet& args) {
  auto prepared = prepare(project, args);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto list = logic::modify_listed_clips(project.timeline, args.clip_ids,
                                         [&](Clip& c) { set_text_path(c, args, *prepared); });
  if (!list) return list;
  if (list->empty() && !args.remove)
    if (auto source =
            check_path_text_source(args.shape.has_value(), args.points.has_value(), args.from_clip);
        !source)
      return std::unexpected(std::move(source.error()));
  return list;
}

}  // namespace qm_core::commands::clip::path_anim
