/*
 * Sets stabilization, lens correction and enhancement on the listed clips. Each command checks its
 * values and every clip's media first, and only then hands an edit to `modify_listed_clips`, so a
 * bad clip late in the list leaves nothing half done. The two single-number corrections share one
 * helper that is told which field to write, while stabilization works out a full setting per clip
 * beforehand.
 */
#include "commands/body.hpp"
#include "commands/clip/share_checks.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "logic/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::media::MediaKind;
using model::media::MediaRef;

// The amount a video-or-picture correction stores: the checks of both, then the value on each
// listed clip (none for null or 0).
Result set_picture_amount(const Project& project, std::span<const ClipId> ids,
                          std::optional<float> amount, float lowest, const char* range_error,
                          const char* media_error, std::optional<float> Clip::* field) {
  // A missing amount skips the range check, because it means that the correction is to be cleared.
  if (amount && !within(*amount, lowest, 1))
    return std::unexpected(CoreError::invalid(range_error));
  for (const ClipId& id : ids) {
    auto clip = project.timeline.require_clip(id);
    if (!clip) return std::unexpected(std::move(clip.error()));
    const MediaRef* media = media_of(project, **clip);
    if (!media || media->kind == MediaKind::audio)
      return std::unexpected(CoreError::invalid(media_error));
  }
  // Zero is stored as no value, so a correction set to 0 equals one that was never set. An amount
  // of 0.4 is stored as it is.
  const std::optional<float> value = amount && *amount != 0 ? amount : std::nullopt;
  return logic::modify_listed_clips(project.timeline, ids, [&](Clip& c) { c.*field = value; });
}

}  // namespace

namespace clip_set_speed {

// No strength means that stabilization is removed, and `mode` and `target` are then left unused,
// though a given target region is still checked.
Result run(const Project& project, const ClipSetStabilize& args) {
  using model::clip::Stabilize;
  using model::clip::StabilizeMode;
  if (args.strength && !within(*args.strength, 0, 1))
    return std::unexpected(CoreError::invalid("strength must be 0–1"));
  if (args.target) {
    const auto [x, y, w, h] = args.target->region;
    const bool finite =
        std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
    // The slack of 0.001 lets through boxes that touch an edge but overshoot by float rounding,
    // such as an x + w of 1.0000001. Width and height must be strictly positive.
    if (!finite ||
        !(x >= -0.001f && y >= -0.001f && x + w <= 1.001f && y + h <= 1.001f && w > 0 && h > 0))
      return std::unexpected(CoreError::invalid("target.region is x, y, width, height inside 0–1"));
  }
  std::vector<std::pair<ClipId, std::optional<Stabilize>>> settings;
  for (const ClipId& id : args.clip_ids) {
    auto clip = project.timeline.require_clip(id);
    if (!clip) return std::unexpected(std::move(clip.error()));
    const Clip& c = **clip;
    const MediaRef* media = media_of(project, c);
    if (!media || media->kind != MediaKind::video)
      return std::unexpected(CoreError::invalid("Stabilize goes on a video"));
    std::optional<Stabilize> setting;
    if (args.strength) {
      // Starts from the clip's current setting, so changing only the strength keeps its mode and
      // target.
      Stabilize s = c.stabilize.value_or(Stabilize{});
      s.strength = *args.strength;
      if (args.mode) s.mode = *args.mode;
      if (args.target) s.target = args.target;
      // Checked after merging, since the box may come from this call or from the stored setting.
      if (s.mode == StabilizeMode::Target && !s.target)
        return std::unexpected(
            CoreError::invalid("Target mode needs a target: the box to hold still"));
      setting = s;
    }
    settings.emplace_back(id, std::move(setting));
  }
  return logic::modify_listed_clips(project.timeline, args.clip_ids, [&](Clip& c) {
    // `settings` has an entry for each listed id, which the unchecked dereference below relies on.
    // An id listed twice has two equal entries, both computed from the unedited clip.
    const auto last = std::find_if(settings.rbegin(), settings.rend(),
                                   [&](const auto& s) { return s.first == c.id; });
    c.stabilize = last->second;
  });
}

Result run(const Project& project, const ClipSetLensCorrection& args) {
  // Lens correction is the one that takes negative amounts; enhancement below starts at 0.
  return set_picture_amount(project, args.clip_ids, args.amount, -1, "amount must be −1–1",
                            "Lens correction goes on a video or a picture", &Clip::lens_correction);
}

Result run(const Project& project, const ClipSetEnhance& args) {
  return set_picture_amount(project, args.clip_ids, args.amount, 0, "amount must be 0–1",
                            "Enhance goes on a video or a picture", &Clip::enhance);
}

}  // namespace clip_set_speed

}  // namespace qm_core::commands::clip
