/*
 * Helpers that check or reshape values for clip commands, working on plain values and clips
 * without touching a project. Some return a new value, such as the fitted path or the cut list,
 * while others change the lens, key list or clip they are handed. The keyframe helpers build on
 * each other: replacing one property's keys ends in the shared sort, so the list comes out in its
 * usual order.
 */
#include "commands/clip/clip_ops.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <variant>

#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/path_geom.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Keyframe;

std::expected<std::optional<ClipId>, CoreError> check_path_text_source(
    bool shape_given, bool points_given, const std::optional<ClipId>& from_clip) {
  // Success can still carry an empty optional: with `shape` or `points` and no `from_clip`, the
  // caller gets no layer to follow, which differs from the error.
  if (!from_clip && !shape_given && !points_given)
    return std::unexpected(CoreError::invalid(
        "these texts aren't on a path yet: give `shape`, `points` or `from_clip`"));
  return from_clip;
}

std::expected<void, CoreError> merge_lens_settings(const model::clip::LensChange& change,
                                                   model::clip::Lens& lens) {
  // An absent value leaves the lens's own setting alone, so a change can name a single field.
  auto put = [](const std::optional<float>& v, float& to) {
    if (v) to = *v;
  };
  put(change.zoom, lens.zoom);
  put(change.edge, lens.edge);
  put(change.refraction, lens.refraction);
  put(change.dispersion, lens.dispersion);
  put(change.reflection, lens.reflection);
  put(change.highlight, lens.highlight);
  put(change.light_angle, lens.light_angle);
  put(change.shadow, lens.shadow);
  put(change.frost, lens.frost);
  if (change.ring) lens.ring = *change.ring;
  if (change.follow_cursor) lens.follow_cursor = *change.follow_cursor;
  if (change.line) lens.line = *change.line;
  if (change.source) lens.source = *change.source;
  // Colour and amount are stored together, so the one not given comes from the present tint or a
  // default. On a lens without a tint, an amount of 0.5 alone gives #8EC5FF at 0.5, and a colour
  // alone gets 0.25.
  if (change.tint || change.tint_amount) {
    std::string color = lens.tint ? lens.tint->color : std::string("#8EC5FF");
    if (change.tint) {
      if (!model::hex_colour_digits(*change.tint, {}))
        return std::unexpected(CoreError::invalid("tint must be a colour \"#RRGGBB\""));
      color = *change.tint;
      // Stored in capitals, so "#8ec5ff" and "#8EC5FF" compare equal. The cast matters because
      // `toupper` is undefined for negative char values.
      for (char& c : color) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const float amount =
        change.tint_amount ? *change.tint_amount : (lens.tint ? lens.tint->amount : 0.25f);
    lens.tint = model::clip::LensTint{std::move(color), amount};
  }
  return {};
}

std::vector<model::clip::MulticamCut> normalise_multicam_cuts(
    std::vector<model::clip::MulticamCut> cuts) {
  using model::clip::MulticamCut;
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const MulticamCut& a, const MulticamCut& b) { return a.time < b.time; });
  std::vector<MulticamCut> out;
  // Sorting must come first, since each cut is compared with the angle left by the one before.
  // Cuts 5 s to angle 1, 2 s to 0, 8 s to 1 and 9 s to 0 become just 5 s to 1 and 9 s to 0.
  std::uint32_t showing = 0;
  for (const MulticamCut& c : cuts) {
    if (c.angle == showing) continue;
    showing = c.angle;
    out.push_back(c);
  }
  return out;
}

float shape_outline_length(const model::clip::Clip& clip) {
  using model::clip::ShapeKind;
  const auto* shape =
      clip.content ? std::get_if<model::clip::ClipContent::Shape>(&*clip.content) : nullptr;
  if (!shape) return 0;
  const float w = clip.transform.width * 1920.0f;
  const float h = clip.transform.height * 1080.0f;
  if (shape->shape == ShapeKind::line || shape->shape == ShapeKind::arrow) return std::hypot(w, h);
  if (shape->shape == ShapeKind::path && shape->path) {
    // Path units are stretched to the layer's box on each axis: a width of 0.5 is 960 px, so with
    // the default view box one unit is 9.6 px across. The floor of 0.001 keeps an empty view box
    // from dividing by zero.
    const auto box = shape->view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
    const float vw = std::max(box[2], 0.001f);
    const float vh = std::max(box[3], 0.001f);
    float total = 0;
    for (const auto& part : model::path_geom::parse_svg_path(*shape->path, w / vw, h / vh, 2)) {
      const auto& pts = part.points;
      for (std::size_t i = 1; i < pts.size(); ++i)
        total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
      // A closed part's points needn't repeat the first one, so the closing edge is added here; if
      // they do repeat it, this adds 0.
      if (part.closed && pts.size() > 1)
        total += std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y);
    }
    return total;
  }
  // Other shapes, and a path shape without path data, count as the box's perimeter: half the
  // canvas each way gives 2 × (960 + 540) = 3000.
  return 2 * (w + h);
}

FittedPath fit_path_box(std::span<const model::clip::PathPoint> points, bool closed,
                        const PathBox& box, float aspect) {
  using model::clip::PathPoint;
  // x is multiplied by the aspect so that both axes are measured in canvas heights; turning raw
  // 0–1 shares would skew the path on a canvas that isn't square. `fmax` also turns a NaN aspect
  // into 0.05.
  const double a = std::fmax(aspect, 0.05f);
  const double cx = (double(box.x) + box.width / 2.0) * a, cy = double(box.y) + box.height / 2.0;
  const double turn = double(box.rotation) * std::numbers::pi / 180;
  const double cos = std::cos(turn), sin = std::sin(turn);
  // Into the box's own frame: about its centre, turned back by its angle.
  const auto inside = [&](float px, float py) {
    const double dx = px * a - cx, dy = py - cy;
    return std::array<float, 2>{float(cos * dx + sin * dy), float(-sin * dx + cos * dy)};
  };
  std::vector<PathPoint> local;
  local.reserve(points.size());
  for (const PathPoint& pt : points) {
    const auto at = inside(pt.x, pt.y);
    PathPoint l{at[0], at[1], std::nullopt};
    // A handle is a position on the canvas, not an offset from its point, so it takes the same
    // full transform.
    if (pt.out) l.out = inside((*pt.out)[0], (*pt.out)[1]);
    local.push_back(l);
  }
  constexpr double kFar = std::numeric_limits<double>::infinity();
  double x0 = kFar, x1 = -kFar, y0 = kFar, y1 = -kFar;
  for (const auto& q : model::clip::path_points_to_cubics(local, closed, false, 1, 1).points) {
    if (!std::isnan(q[0])) x0 = std::min<double>(x0, q[0]), x1 = std::max<double>(x1, q[0]);
    if (!std::isnan(q[1])) y0 = std::min<double>(y0, q[1]), y1 = std::max<double>(y1, q[1]);
  }
  // With no usable coordinate on an axis the bounds are still infinite and reversed; they collapse
  // to 0 so that the centre stays finite.
  if (!(x0 <= x1)) x0 = x1 = 0;
  if (!(y0 <= y1)) y0 = y1 = 0;
  const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  // The minimum half size also keeps `in_box` from dividing by zero: a level straight line gets hh
  // = 0.005 and its points land at y = 0.5, the middle of the box.
  const double hw = std::max((x1 - x0) / 2, 0.005), hh = std::max((y1 - y0) / 2, 0.005);
  // The bounds' centre is turned forward again to find where the new box sits. The box turns about
  // its own centre, so that centre has to be right for the path to stay put.
  const double ncx = cx + cos * mx - sin * my, ncy = cy + sin * mx + cos * my;
  FittedPath out;
  out.box.width = float(2 * hw / a);
  out.box.height = float(2 * hh);
  out.box.x = float(ncx / a - hw / a);
  out.box.y = float(ncy - hh);
  out.box.rotation = box.rotation;
  const auto in_box = [&](std::array<float, 2> q) {
    return std::array<float, 2>{float((q[0] - (mx - hw)) / (2 * hw)),
                                float((q[1] - (my - hh)) / (2 * hh))};
  };
  out.points.reserve(local.size());
  for (const PathPoint& l : local) {
    const auto at = in_box({l.x, l.y});
    PathPoint pt{at[0], at[1], std::nullopt};
    if (l.out) pt.out = in_box(*l.out);
    out.points.push_back(pt);
  }
  return out;
}

void sort_keyframes(std::vector<Keyframe>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) {
    if (a.time != b.time) return a.time < b.time;
    return static_cast<int>(a.property) < static_cast<int>(b.property);
  });
}

void replace_property_keyframes(std::vector<Keyframe>& list, AnimProp property,
                                std::span<const Keyframe> keys) {
  // `keys` must not view into `list`: the erase moves elements and the insert may reallocate,
  // which would leave the span reading the wrong keys or freed memory.
  std::erase_if(list, [&](const Keyframe& k) { return k.property == property; });
  list.insert(list.end(), keys.begin(), keys.end());
  sort_keyframes(list);
}

void replace_property_keyframes(model::clip::Clip& clip, AnimProp property,
                                std::span<const Keyframe> keys) {
  replace_property_keyframes(clip.keyframes, property, keys);
}

}  // namespace qm_core::commands::clip
