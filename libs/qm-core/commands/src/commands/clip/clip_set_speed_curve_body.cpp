/*
 * Puts a speed curve on one clip, or takes it off when none is given, and does the same to the
 * linked clips that share its span. The curve is resolved and checked first; then each clip is
 * copied, given the curve and a new length, and listed as a change. An error returns in place of
 * the list, so no part of the work is handed back.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/clip/speed_lengths.hpp"
#include "qm/core/logic/trim_checks.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using model::media::MediaKind;
using model::speed_curve::SpeedCurve;

// A clip whose media can't be found is refused along with pictures and freeze frames.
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
  // The small slack at both ends lets rounding through. Points from 0.5 to 4 on a clip at 2× give
  // 1 to 8 and pass; at 5× they give 2.5 to 20 and are refused.
  if (!(low < 0.0999) && !(high > 16.0001)) return std::nullopt;
  return CoreError::invalid(fmt::format(
      "with the clip at {}×, the curve goes from {:.2f}× to {:.2f}×; keep it within 0.1–16×",
      edit::number_text(speed), low, high));
}
}  // namespace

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
    // Each clip keeps its own base speed: with a mean of 1.5, a clip at 2× is measured at 3×, and
    // a partner at 1× at 1.5×. The span comes from the stored clip, not from the copy that already
    // has the new curve.
    copy.duration = length_for(source_span(stored), static_cast<double>(stored.speed) * mean);
    // A clip that ends up equal gets no change, so the list can come back empty.
    if (!(copy == stored)) edit::push_clip_changed(list, stored, std::move(copy));
  }
  return list;
}

}  // namespace clip_set_speed_curve

}  // namespace qm_core::commands::clip
