#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_pivot.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/clip/listed_clips.hpp"
#include "qm/core/logic/trim_checks.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using model::media::MediaKind;
using model::speed_curve::SpeedCurve;

// The canvas's width over its height. A custom side of 0 only comes from a damaged file; it
// counts as square rather than dividing by zero.
double canvas_ratio(const model::project::Aspect& aspect) {
  const auto [w, h] = aspect.sides();
  if (w == 0 || h == 0) return 1;
  return static_cast<double>(w) / static_cast<double>(h);
}

// The footage the clip plays now, in source µs.
double source_span(const Clip& clip) {
  return model::timing::source_offset(clip.time_map(), static_cast<double>(clip.duration.us));
}

// The timeline length that plays `source` µs at `rate` source µs per timeline µs: at least
// 1 µs, held at the 64-bit limit.
Time length_for(double source, double rate) {
  const double us = source / std::max(rate, 0.01);
  if (std::isnan(us)) return Time{1};
  return Time{std::max<std::int64_t>(time::round_saturating(us), 1)};
}

// How much footage the curve plays per timeline µs at speed 1: its mean multiplier; 1 without
// a usable curve.
double curve_mean(const std::optional<SpeedCurve>& curve) {
  if (!curve) return 1;
  const auto table = model::timing::speed_table(*curve);
  if (!table || table->integral.empty()) return 1;
  return table->integral.back();
}

bool plays_moving_media(const Project& project, const Clip& clip) {
  if (clip.kind == ClipKind::FreezeFrame) return false;
  const auto* media = media_of(project, clip);
  return media && media->kind != MediaKind::image;
}

// The effective speeds of the curve on a clip at `speed` must stay within 0.1–16×.
std::optional<CoreError> effective_range_error(const SpeedCurve& curve, float speed) {
  if (curve.points.empty()) return std::nullopt;
  double low = curve.points.front().speed, high = low;
  for (const auto& p : curve.points) {
    low = std::min(low, static_cast<double>(p.speed));
    high = std::max(high, static_cast<double>(p.speed));
  }
  low *= speed;
  high *= speed;
  if (!(low < 0.0999) && !(high > 16.0001)) return std::nullopt;
  return CoreError::invalid(fmt::format(
      "with the clip at {}×, the curve goes from {:.2f}× to {:.2f}×; keep it within 0.1–16×",
      edit::number_text(speed), low, high));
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

namespace clip_set_speed {

Result run(const Project& project, const ClipSetSpeed& args) {
  if (args.clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  const float speed = args.speed;
  if (!(speed >= 0.1f && speed <= 16))
    return std::unexpected(CoreError::out_of_range("speed", 0.1, 16, speed));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    const double source = source_span(c);
    c.speed = speed;
    c.duration = length_for(source, static_cast<double>(speed) * curve_mean(c.speed_curve));
  });
}

Result run(const Project& project, const ClipSetSlowMotion& args) {
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { c.slow_motion = args.slow_motion; });
}

}  // namespace clip_set_speed

namespace clip_set_speed_curve {

Result run(const Project& project, const ClipSetSpeedCurve& args) {
  const auto& timeline = project.timeline;
  auto found = timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (!plays_moving_media(project, clip))
    return std::unexpected(CoreError::invalid(
        "a speed curve goes on a video or sound clip (not a freeze frame, picture or graphic)"));

  std::optional<SpeedCurve> curve;
  if (args.curve) {
    auto resolved = args.curve->resolve();
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (auto e = effective_range_error(*resolved, clip.speed)) return std::unexpected(*e);
    curve = std::move(*resolved);
  }
  const double mean = curve_mean(curve);

  std::vector<ClipId> ids{clip.id};
  for (const Clip* partner : logic::linked_clips_with_same_span(timeline.clips, clip))
    ids.push_back(partner->id);

  edit::ChangeList list;
  for (const ClipId& id : ids) {
    auto target = timeline.clip_for_edit(id);
    if (!target) return std::unexpected(std::move(target.error()));
    const Clip& stored = **target;
    Clip copy = stored;
    copy.speed_curve = curve;
    copy.duration = length_for(source_span(stored), static_cast<double>(stored.speed) * mean);
    if (!(copy == stored)) edit::push_clip_changed(list, stored, std::move(copy));
  }
  return list;
}

}  // namespace clip_set_speed_curve

}  // namespace qm_core::commands::clip
