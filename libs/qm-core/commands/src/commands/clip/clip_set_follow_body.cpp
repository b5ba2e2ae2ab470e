// What a layer follows in a video.
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "commands/clip/video_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;

}  // namespace

namespace clip_set_follow {

namespace {

// The box may reach half a picture past each edge, and is at least 1% each way.
bool region_fits(const std::array<float, 4>& r) {
  const auto [x, y, w, h] = r;
  for (float v : r)
    if (!std::isfinite(v)) return false;
  return x >= -0.5f && y >= -0.5f && w >= 0.01f && h >= 0.01f && x + w <= 1.5f && y + h <= 1.5f;
}

}  // namespace

Result run(const Project& project, const ClipSetFollow& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (args.follow) {
    const model::follow::Follow& f = *args.follow;
    if (f.target == args.clip_id)
      return std::unexpected(CoreError::invalid("a layer can't follow itself"));
    const Clip* target = project.timeline.find_clip(f.target);
    if (!target) return std::unexpected(CoreError::not_found("clip", f.target));
    if (!has_video(project, *target))
      return std::unexpected(CoreError::invalid("the target must be a video clip"));
    if (!region_fits(f.region))
      return std::unexpected(CoreError::invalid(
          "region is x, y, width, height in the target's picture (0–1), at least 1% each way"));
    if (f.at.us < 0 || f.at > target->duration)
      return std::unexpected(CoreError::invalid("`at` must be inside the target clip"));
    if (!(f.smooth >= 0 && f.smooth <= 1))
      return std::unexpected(CoreError::out_of_range("smooth", 0, 1, f.smooth));
  }
  // The change is given even when nothing differs, so that stopping always makes a step.
  Clip after = clip;
  after.follow = args.follow;
  edit::ChangeList list;
  edit::push_clip_changed(list, clip, std::move(after));
  return list;
}

}  // namespace clip_set_follow

}  // namespace qm_core::commands::clip
