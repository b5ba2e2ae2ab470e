/*
 * Turns mask, skeleton, bone pose, IK and grid binding requests into change lists, leaving the
 * project itself as it is. The rig edits share edit_skeleton, which runs the edit on a copy of the
 * clip and checks the skeleton on both sides of it. Setting a whole skeleton has its own path,
 * since it may start from a clip without one and fills in a missing duration and mesh. An error
 * returns before a change list is handed back, so no request is half applied.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_mask.hpp"
#include "qm/core/commands/clip/skeleton.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "commands/clip/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/skeleton.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::skeleton::Skeleton;

constexpr const char* no_skeleton = "Create a skeleton before posing/binding";

// Both ends count as inside: on a clip of 2,000,000 µs, 0 and 2,000,000 pass and 2,000,001 fails.
// No time passes too, as it means the base pose.
std::expected<void, CoreError> key_time_inside(const Clip& clip, const std::optional<Time>& time) {
  if (time && (time->us < 0 || time->us > clip.duration.us))
    return std::unexpected(CoreError::invalid("Joint key time must be inside the current clip"));
  return {};
}

// Without a time the bone's base angle; with one, the key at that clip time (moved into the
// source animation by the skeleton's offset), keeping an existing key's easing.
std::expected<void, CoreError> pose_bone(Skeleton& s, std::size_t bone, float angle,
                                         const std::optional<Time>& time) {
  if (bone >= s.bones.size())
    return std::unexpected(CoreError::invalid("Bone index does not exist"));
  model::skeleton::Bone& b = s.bones[bone];
  if (!time) {
    b.angle = angle;
    return {};
  }
  // A pose at clip time 500,000 with an offset of 200,000 is keyed at 700,000. The sum is held at
  // the limit instead of overflowing. Keys match to the exact µs, so one that is 1 µs away stays
  // and a second is added.
  const Time at = time::saturating_add(*time, s.time_offset);
  for (auto& key : b.keys)
    if (key.time == at) {
      key.angle = angle;
      return {};
    }
  model::skeleton::BoneKeyframe key;
  key.time = at;
  key.angle = angle;
  key.easing = model::animation::easing::Linear{};
  b.keys.push_back(std::move(key));
  // The loop above ruled out a key at this time, so the append makes no duplicate; sorting then
  // moves the new key from the end to its place in time order.
  std::stable_sort(b.keys.begin(), b.keys.end(),
                   [](const auto& x, const auto& y) { return x.time < y.time; });
  return {};
}

// The rig edits' shared frame: the clip (looked up for editing, its key time checked first),
// a copy whose skeleton `edit` changes between two checks, and the clip change.
template <class Edit>
Result edit_skeleton(const Project& project, const ClipId& id, const std::optional<Time>& time,
                     Edit&& edit) {
  auto found = project.timeline.clip_for_edit(id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (auto ok = key_time_inside(clip, time); !ok) return std::unexpected(std::move(ok.error()));
  // The stored clip stays unchanged because push_clip_changed needs it as the old side of the
  // change.
  Clip after = clip;
  if (!after.skeleton) return std::unexpected(CoreError::invalid(no_skeleton));
  // Checked before the edit so that posing, IK and binding start from a valid skeleton, and again
  // afterwards so that a result breaking the rules is refused.
  if (auto ok = model::skeleton::check(*after.skeleton, clip.duration); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = edit(*after.skeleton); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = model::skeleton::check(*after.skeleton, clip.duration); !ok)
    return std::unexpected(std::move(ok.error()));
  edit::ChangeList out;
  edit::push_clip_changed(out, clip, std::move(after));
  return out;
}

// The clip and its media must both be images: an Image clip with no media id, or whose media is
// not found, does not qualify.
bool still_image_layer(const Project& project, const Clip& clip) {
  if (clip.kind != model::clip::ClipKind::Image || !clip.media_id) return false;
  const auto* media = model::project::find_media(project, *clip.media_id);
  return media && media->kind == model::media::MediaKind::image;
}

}  // namespace

namespace clip_set_mask {

Result run(const Project& project, const ClipSetMask& args) {
  for (const Clip& c : project.timeline.clips) {
    // Ids that match no clip on the timeline pass this loop unnoticed and are left to
    // modify_listed_clips. The text check also applies when the mask is being turned off.
    if (std::find(args.clip_ids.begin(), args.clip_ids.end(), c.id) == args.clip_ids.end())
      continue;
    if (!c.content || !std::holds_alternative<model::clip::TextContent>(*c.content))
      return std::unexpected(CoreError::invalid("only text layers can be masks"));
  }
  const bool mask = args.mask;
  return modify_listed_clips(project, args.clip_ids, [mask](Clip& c) { c.mask = mask; });
}

}  // namespace clip_set_mask

namespace skeleton {

Result run(const Project& project, const ClipSetSkeleton& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  Clip after = clip;
  // Only setting a skeleton needs a still image; removing one works whatever the clip's kind.
  if (args.skeleton) {
    if (!still_image_layer(project, clip))
      return std::unexpected(CoreError::invalid("Skeletons need a still-image overlay layer"));
    Skeleton s = *args.skeleton;
    if (auto ok = model::skeleton::check(s, clip.duration); !ok)
      return std::unexpected(std::move(ok.error()));
    // A given animation duration or mesh is kept. The defaults are filled in only after the first
    // check, and the second check covers what they added.
    if (!s.animation_duration) s.animation_duration = clip.duration;
    if (!s.mesh)
      if (auto ok = model::skeleton::bind_grid(s, 16, 16); !ok)
        return std::unexpected(std::move(ok.error()));
    if (auto ok = model::skeleton::check(s, clip.duration); !ok)
      return std::unexpected(std::move(ok.error()));
    after.skeleton = std::move(s);
  } else {
    after.skeleton.reset();
  }
  edit::ChangeList out;
  edit::push_clip_changed(out, clip, std::move(after));
  return out;
}

Result run(const Project& project, const BonePose& args) {
  return edit_skeleton(project, args.clip_id, args.time,
                       [&](Skeleton& s) { return pose_bone(s, args.bone, args.angle, args.time); });
}

Result run(const Project& project, const BoneIk& args) {
  return edit_skeleton(
      project, args.clip_id, args.time, [&](Skeleton& s) -> std::expected<void, CoreError> {
        // IK yields two angles, one for the parent and one for the end bone, both written at the
        // same time or both as base angles. If the second write fails, edit_skeleton drops the
        // copy, so the first does not survive alone.
        auto solved = model::skeleton::solve_ik(s, args.bone, args.target[0], args.target[1],
                                                args.time.value_or(Time{}), args.bend);
        if (!solved) return std::unexpected(std::move(solved.error()));
        if (auto ok = pose_bone(s, solved->parent, solved->parent_angle, args.time); !ok) return ok;
        return pose_bone(s, solved->end, solved->end_angle, args.time);
      });
}

Result run(const Project& project, const SkeletonBind& args) {
  // Binding has no key time, so the time check passes.
  return edit_skeleton(project, args.clip_id, std::nullopt, [&](Skeleton& s) {
    return model::skeleton::bind_grid(s, args.columns, args.rows);
  });
}

}  // namespace skeleton

}  // namespace qm_core::commands::clip
