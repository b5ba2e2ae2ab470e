// A layer's Focus as the focus commands build it: the settings a call gives, a new Focus, the
// layers that take one, the keys that animate it, and the thinning of a timed point path.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/blur.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::logic {

// Leaning back or sideways in 3-D: `rotate_x` or `rotate_y` not 0 (a NaN counts as not 0).
bool is_tilted(const model::clip::Clip& clip);

// Whether the clip's content is a focus layer.
bool is_focus_layer(const model::clip::Clip& clip);

// Off the sound tracks and neither a colour layer nor a film look: something a Focus can blur.
bool shows_focusable_picture(const model::clip::Clip& clip);

// A Focus with the usual starting values and the given shape.
model::focus::Focus new_focus(model::focus::FocusShape shape);

// One of the ten properties whose keys animate a Focus.
bool is_focus_property(model::animation::AnimProp property);

// An angle brought into 0–360: the remainder of the division by 360, plus 360 when negative.
float wrap_degrees(float angle);

// The Focus a `clip_set_focus` call gives the clip, or none when it takes the Focus off: the
// clip's Focus (else a new one, a Lens when tilted, else a Band) with every given field
// replaced, the angle wrapped and the blur held to 0–200 for a Lens, 0–120 otherwise.
std::optional<model::focus::Focus> focus_from_args(
    const commands::clip::clip_set_focus::ClipSetFocus& args, const model::clip::Clip& clip);

// Ramer–Douglas–Peucker over time: points whose x and y stay within 0.01 of the line between
// their kept neighbours (interpolated by time) are dropped. The first point is always kept, the
// last too unless it has the first one's time.
std::vector<commands::clip::clip_set_focus::FocusSample> simplify_timed_points(
    std::span<const commands::clip::clip_set_focus::FocusSample> points);

}  // namespace qm_core::logic
