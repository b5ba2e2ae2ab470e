// Small operations that several clip commands share: the text-on-path source check, the lens
// settings merge, the box round a drawn path, the multicam cut list, a shape's outline length
// and one property's keys.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/clip/motion_path.hpp"
#include "qm/core/model/clip/privacy.hpp"

namespace qm_core::commands::clip {

// A text-on-path call names its path by `shape`, `points` or `from_clip`; without any of them
// the texts have none to go on. The layer to follow, passed on.
std::expected<std::optional<ClipId>, edit::CoreError> check_path_text_source(
    bool shape_given, bool points_given, const std::optional<ClipId>& from_clip);

// The lens command's given values over `lens`; a tint colour that isn't "#RRGGBB" is refused
// (the caller then drops `lens`).
std::expected<void, edit::CoreError> merge_lens_settings(const model::clip::LensChange& change,
                                                         model::clip::Lens& lens);

// A layer's box (shares of the canvas, `rotation` in degrees about its centre) and a drawn
// path's points in it, 0–1 of the box.
struct PathBox {
  float x = 0, y = 0, width = 1, height = 1, rotation = 0;
  bool operator==(const PathBox&) const = default;
};
struct FittedPath {
  PathBox box;
  std::vector<model::clip::PathPoint> points;
};

// The box round a path drawn on the canvas (`points` and their handles 0–1 of the canvas),
// turned as `box` is: the path stays where it is on the canvas and the box keeps its angle,
// enclosing the outline the points make (`path_points_to_cubics`, corners unless handled), at
// least 0.01 high and 0.01 / aspect wide. Turns are taken on a canvas `aspect` wide for 1 high
// (at least 0.05).
FittedPath fit_path_box(std::span<const model::clip::PathPoint> points, bool closed,
                        const PathBox& box, float aspect);

// Time order (equal times keep theirs), without the cuts to the angle already showing (angle 0
// before the first).
std::vector<model::clip::MulticamCut> normalise_multicam_cuts(
    std::vector<model::clip::MulticamCut> cuts);

// The length of a shape layer's outline in px on a 1920×1080 canvas; 0 for any other clip.
float shape_outline_length(const model::clip::Clip& clip);

// By time, then property number; keys that tie keep their order.
void sort_keyframes(std::vector<model::animation::Keyframe>& keys);

// Every key of `property` replaced by `keys` (which are of that property), then the list in
// order (`sort_keyframes`).
void replace_property_keyframes(std::vector<model::animation::Keyframe>& list,
                                model::animation::AnimProp property,
                                std::span<const model::animation::Keyframe> keys);
void replace_property_keyframes(model::clip::Clip& clip, model::animation::AnimProp property,
                                std::span<const model::animation::Keyframe> keys);

}  // namespace qm_core::commands::clip
