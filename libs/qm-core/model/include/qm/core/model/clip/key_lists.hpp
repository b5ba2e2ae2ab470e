// List operations of the keyframe and path-key commands: keys without duplicates, keys carried
// on from a point, and the earliest key a retime would move.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// (property, time) pairs of the keys visited so far.
using SeenKeys = std::vector<std::pair<animation::AnimProp, Time>>;

// Removes each path key whose time equals that of the key kept just before it.
void dedup_path_keys_by_time(std::vector<PathKey>& keys);

// Removes each key whose (property, time) is already seen; every visited key is added to `seen`,
// kept or not.
void dedup_keyframes(std::vector<animation::Keyframe>& keys, SeenKeys& seen);

// Appends to `out` a copy of each key of the reference's property that lies after `t`, moved
// earlier by `shift`.
void keys_after_retimed(std::span<const animation::Keyframe> keys,
                        const animation::Keyframe& reference, Time t, Time shift,
                        std::vector<animation::Keyframe>& out);

// Which keys count: of one property (any when none), within the bounds (inclusive; none: open).
struct KeyFilter {
  std::optional<animation::AnimProp> property{};
  std::optional<Time> lower{};
  std::optional<Time> upper{};
};

// The least base + time over the keys the filter takes, never above `initial`.
Time earliest_key_time(std::span<const animation::Keyframe> keys, Time base,
                       const KeyFilter& filter, Time initial);

// A group whose motion keys count too, and the time its keys are measured from.
struct GroupBase {
  GroupId group{};
  Time base{};
};

// `earliest_key_time` over the chosen clips' keys (from each clip's start) and, with a group,
// over the keys of their motion for that group.
Time earliest_key_time_of_clips(std::span<const Clip> clips, std::span<const ClipId> chosen,
                                const KeyFilter& filter, const std::optional<GroupBase>& group,
                                Time initial);

}  // namespace qm_core::model::clip
