#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_pivot.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;

// The canvas's width over its height. A custom side of 0 only comes from a damaged file; it
// counts as square rather than dividing by zero.
double canvas_ratio(const model::project::Aspect& aspect) {
  const auto [w, h] = aspect.sides();
  if (w == 0 || h == 0) return 1;
  return static_cast<double>(w) / static_cast<double>(h);
}

}  // namespace

namespace clip_set_pivot {

Result run(const Project& project, const ClipSetPivot& args) {
  for (float v : args.pivot)
    if (!(v >= 0 && v <= 1))
      return std::unexpected(CoreError::invalid("pivot must be 0–1 of the layer box"));
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& stored = **found;

  const Time at = args.time.value_or(stored.start);
  const auto placed = model::clip::transform_at(stored, at);
  const double w = placed.width, h = placed.height, k = placed.scale;
  const double theta = static_cast<double>(placed.rotation) * 0.017453292;
  const std::array<float, 2> old = stored.pivot.value_or(std::array<float, 2>{0.5f, 0.5f});
  const double a = canvas_ratio(project.aspect);

  // Offsets of the new pivot from the old, in canvas heights; the box moves by how far the
  // turned and scaled artwork would otherwise shift round the new point.
  const double dx = (static_cast<double>(args.pivot[0]) - old[0]) * w * a;
  const double dy = (static_cast<double>(args.pivot[1]) - old[1]) * h;
  const double c = std::cos(theta), s = std::sin(theta);
  const double move_x = ((dx * c - dy * s) * k - dx) / a;
  const double move_y = (dx * s + dy * c) * k - dy;

  Clip copy = stored;
  copy.transform.x = static_cast<float>(copy.transform.x + move_x);
  copy.transform.y = static_cast<float>(copy.transform.y + move_y);
  for (auto& key : copy.keyframes) {
    if (key.property == model::animation::AnimProp::X)
      key.value = static_cast<float>(key.value + move_x);
    else if (key.property == model::animation::AnimProp::Y)
      key.value = static_cast<float>(key.value + move_y);
  }
  copy.pivot = args.pivot;

  edit::ChangeList list;
  edit::push_clip_changed(list, stored, std::move(copy));
  return list;
}

}  // namespace clip_set_pivot

}  // namespace qm_core::commands::clip
