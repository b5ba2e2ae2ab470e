// Locked properties and locked keyframes of a clip, compared between the clip before an edit
// and after it: which locked parts the edit changed, and the edited clip with them put back.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::prop_lock {

using model::animation::AnimProp;
using model::animation::Keyframe;
using model::clip::Clip;

// The keyframes of both lists whose property is in `props`, in list order, are equally many
// and pairwise equal (property, time, value and easing; the lock flag does not count).
bool keys_equal(std::span<const Keyframe> a, std::span<const Keyframe> b,
                std::span<const AnimProp> props);

// `keys` holds a keyframe equal to `key` in that sense.
bool has_key(std::span<const Keyframe> keys, const Keyframe& key);

// The clip has locked properties or at least one locked keyframe.
bool has_locks(const Clip& clip);

// Labels of the locked parts that the edit changed: the names of the locked properties in
// lock-list order ("position", ...), then "keyframe opacity at 1.50s" for each locked keyframe
// that went missing while the clip kept its length and speed.
std::vector<std::string> changed_parts(const Clip& before, const Clip& after);

// `after` with the locked properties (values and keyframes) and the locked keyframes of
// `before` put back. Equals `after` when nothing locked was changed.
Clip keep_locked(const Clip& before, const Clip& after);

}  // namespace qm_core::prop_lock
