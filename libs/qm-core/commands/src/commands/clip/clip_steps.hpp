// Change steps of the per-clip modify routine (listed_clips.hpp): what one command does to one
// copied clip. Steps cannot fail; the appliers check their arguments before the routine runs.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_core::commands::clip {

using model::animation::AnimProp;
using model::animation::Keyframe;
using model::clip::Clip;

// ---- clip_modify ----

// What the clip_modify applier prepares once for every listed clip.
struct ModifyInputs {
  const clip_modify::ClipModify* args = nullptr;
  bool placing = false;  // x, y, width or height given
  std::span<const model::media::MediaRef> media{};
  std::optional<model::clip::BackdropKey> backdrop{};  // the argument, normalised
  // The style pass's content per clip id; the first pair for a clip wins.
  std::span<const std::pair<ClipId, model::clip::ClipContent>> styled{};
};

void modify_step(Clip& clip, const ModifyInputs& in);

// ---- keyframes ----

// By time, then property number; keys that tie keep their order.
void sort_keyframes(std::vector<Keyframe>& keys);

// Every key of `property` replaced by `keys` (which are of that property).
void set_property_keys(Clip& clip, AnimProp property, std::span<const Keyframe> keys);
// One unlocked key, replacing any key of that property at exactly that time.
void add_keyframe(Clip& clip, AnimProp property, Time time, model::animation::Easing easing,
                  float value);
// The keys of that property at exactly that time.
void delete_keyframe(Clip& clip, AnimProp property, Time time);
// Every key, or only those named by `keys` (an empty list names none).
void lock_keyframes(Clip& clip, bool locked,
                    const std::optional<std::vector<clip::motion_tools::KeyRef>>& keys);

// ---- group member records ----

// No pivot, no keys, no offset, rotation or depth, scale and opacity 1 (a NaN is not at rest);
// the in and out animations don't count.
bool motion_at_rest(const model::clip::GroupMotion& motion);
// The group's motion record replaced by `motion`, or taken off when it is at rest.
void set_group_motion(Clip& clip, const model::clip::GroupMotion& motion);
void set_group_mask(Clip& clip, const GroupId& group,
                    const std::optional<model::clip::GroupMask>& mask);
void set_group_drawn_masks(Clip& clip, const GroupId& group,
                           const std::optional<std::vector<model::mask::LayerMask>>& masks);
void set_group_multicam(Clip& clip, const GroupId& group,
                        const std::optional<model::clip::GroupMulticam>& multicam);
// The member's first multicam record of that group replaced whole; members without one stay.
void switch_group_multicam(Clip& clip, const model::clip::GroupMulticam& multicam);

}  // namespace qm_core::commands::clip
