/*
 * Replaces the shape keys of a path shape. run checks and sorts the keys, then takes the box round
 * all their outlines and lets refit move and resize the layer by the same amount as its view box.
 * The layer thus covers every key, while the drawing keeps its place and scale on the canvas.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/shape_key_lists.hpp"
#include "qm/core/commands/clip/shape_morph.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <variant>

#include "qm/core/model/clip/key_lists.hpp"
#include "qm/core/model/path_geom.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::shape_morph {

namespace {

namespace path_geom = model::path_geom;
using Box = std::array<float, 4>;  // x, y, width, height

constexpr std::size_t max_shape_keys = 64;
constexpr Box default_view_box{0, 0, 100, 100};
// Finest flattening, so the box follows the curves closely.
constexpr float box_tolerance = 0.05f;

// A path with nothing but single points has no line to draw, so it does not count as an outline.
bool has_two_points(const std::string& path) {
  const auto subpaths = path_geom::parse_svg_path(path, 1, 1, box_tolerance);
  return std::any_of(subpaths.begin(), subpaths.end(),
                     [](const path_geom::FlatPath& p) { return p.points.size() >= 2; });
}

// The union box of every key's outline, each side at least 1; none when no key has a point.
std::optional<Box> path_keys_box(std::span<const model::clip::PathKey> keys) {
  // The bounds start inside out, so the first point sets all four.
  float lo_x = std::numeric_limits<float>::infinity();
  float lo_y = lo_x;
  float hi_x = -lo_x;
  float hi_y = -lo_x;
  bool any = false;
  for (const model::clip::PathKey& key : keys)
    for (const path_geom::FlatPath& sub : path_geom::parse_svg_path(key.path, 1, 1, box_tolerance))
      for (const path_geom::Point& p : sub.points) {
        lo_x = std::min(lo_x, p.x);
        lo_y = std::min(lo_y, p.y);
        hi_x = std::max(hi_x, p.x);
        hi_y = std::max(hi_y, p.y);
        any = true;
      }
  if (!any) return std::nullopt;
  return Box{lo_x, lo_y, std::max(hi_x - lo_x, 1.0f), std::max(hi_y - lo_y, 1.0f)};
}

// Moves and resizes the layer from box `v` to box `n` of view-box units, so that what is drawn
// stays where it is on the canvas.
void refit(model::clip::Clip& clip, const Box& v, const Box& n) {
  // A side of zero or less is raised to a tiny value to keep the divisions below finite.
  const float vw = std::max(v[2], 0.000001f);
  const float vh = std::max(v[3], 0.000001f);
  const float dx = (n[0] - v[0]) / vw;
  const float dy = (n[1] - v[1]) / vh;
  const float sx = n[2] / vw;
  const float sy = n[3] / vh;
  model::clip::Transform& t = clip.transform;
  // The old size is read first, since the shifts are fractions of it. With v 0, 0, 100, 100 and n
  // −50, 0, 200, 100, a layer 0.2 wide moves left by 0.1 and becomes 0.4 wide.
  const float w = t.width;
  const float h = t.height;
  t.x += dx * w;
  t.y += dy * h;
  t.width = w * sx;
  t.height = h * sy;
  using model::animation::AnimProp;
  // Keyframes hold values of their own for place and size, so they need the same shift or scale as
  // the transform, or an animated layer would jump.
  for (model::animation::Keyframe& k : clip.keyframes) switch (k.property) {
      case AnimProp::X:
        k.value += dx * w;
        break;
      case AnimProp::Y:
        k.value += dy * h;
        break;
      case AnimProp::Width:
        k.value *= sx;
        break;
      case AnimProp::Height:
        k.value *= sy;
        break;
      default:
        break;
    }
}

}  // namespace

Result run(const Project& project, const ShapeMorphSet& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const model::clip::Clip& clip = **found;
  const auto* shape =
      clip.content ? std::get_if<model::clip::ShapeContent>(&*clip.content) : nullptr;
  if (!shape || shape->shape != model::clip::ShapeKind::path)
    return std::unexpected(edit::CoreError::invalid("shape keys go on a path shape"));
  // The limit counts the keys as sent, before they are trimmed.
  if (args.keys.size() > max_shape_keys)
    return std::unexpected(edit::CoreError::invalid("at most 64 shape keys"));
  const std::vector<ShapeKey> given = trimmed_shape_keys(args.keys);
  for (const ShapeKey& key : given) {
    // Both ends are allowed: a key may sit at 0 and exactly at the clip's duration.
    if (key.time < Time{} || key.time > clip.duration)
      return std::unexpected(edit::CoreError::invalid("a key's time is inside the clip"));
    if (!has_two_points(key.path))
      return std::unexpected(edit::CoreError::invalid("a key's path needs at least two points"));
  }

  std::vector<model::clip::PathKey> keys;
  keys.reserve(given.size());
  for (const ShapeKey& key : given) keys.push_back({key.time, key.path, key.easing});
  // Keys with equal times keep the order they were sent in, and the step that drops duplicates by
  // time then finds them side by side.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  model::clip::dedup_path_keys_by_time(keys);

  model::clip::Clip after = clip;
  after.path_keys = std::move(keys);
  // An empty list takes the keys away and leaves the path, view box and layer box as they stand.
  if (!after.path_keys.empty()) {
    auto& after_shape = std::get<model::clip::ShapeContent>(*after.content);
    const Box v = after_shape.view_box.value_or(default_view_box);
    const Box n = path_keys_box(after.path_keys).value_or(v);
    refit(after, v, n);
    // The plain path follows the earliest key, and the new view box must go in together with the
    // refit, or the drawing would shift.
    after_shape.path = after.path_keys.front().path;
    after_shape.view_box = n;
  }
  edit::ChangeList out;
  edit::push_clip_changed(out, clip, std::move(after));
  return out;
}

}  // namespace qm_core::commands::clip::shape_morph
