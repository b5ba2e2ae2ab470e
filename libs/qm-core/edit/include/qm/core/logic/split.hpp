// Cutting a clip in two: where the cut falls, and what each piece keeps (its part of the
// source, its keyframes, entrance and exit, transition, and a caption's words).
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// The cut time of `clip_split`: start + round(duration × fraction) when a fraction is given
// (NaN counts as 0, held at the 64-bit limits), else `at`. Invalid "the split point must be
// inside the clip" unless start < T < end.
std::expected<Time, edit::CoreError> split_point(const model::clip::Clip& clip, Time at,
                                                 std::optional<double> fraction);

// The two pieces of `clip` cut at timeline time `at` (strictly inside the clip; the caller
// checks). The second piece has a fresh id and keeps the clip's link: the caller relinks it.
std::pair<model::clip::Clip, model::clip::Clip> split_clip(const model::project::Project& project,
                                                           const model::clip::Clip& clip, Time at);

// The main picture lane: the first of (screen, 0), (camera, 0), (broll, 0) holding a clip.
std::optional<model::timeline::LaneKey> main_picture_lane(
    const model::timeline::Timeline& timeline);

}  // namespace qm_core::logic
