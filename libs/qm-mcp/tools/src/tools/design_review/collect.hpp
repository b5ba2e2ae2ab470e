// The small gathers the design review's rules pick clips, keyframes and numbers with. Each is a
// pure function of what it is given, never fails, and keeps the order of its input: clips in the
// project's order, keyframes in the clip's.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "tools/design_review/issue.hpp"

namespace qm_mcp::design_review {

using qm_core::model::animation::AnimProp;
using qm_core::model::animation::Keyframe;
using qm_core::model::clip::Clip;

// Comment cards (catalogue items "graphic.comment.…") with no "comment" value of their own.
std::vector<std::string> comment_cards_without_comment(const std::vector<Clip>& clips);
// The clips on screen at t (start <= t < end).
std::vector<std::string> clip_ids_at(const std::vector<const Clip*>& clips, std::int64_t t);
// The other clips overlapping `given` whose id text sorts after its own, so a pair is named once.
std::vector<std::string> later_overlapping_clip_ids(const std::vector<const Clip*>& clips,
                                                    const Clip& given);
// The generators longer than 1.5 s that sit in no group, or in a group whose id text isn't in
// `grouped`.
std::vector<const Clip*> long_loose_generators(const std::vector<Clip>& clips,
                                               const std::set<std::string>& grouped);
// The text layers (captions left out) on screen at t whose text isn't blank.
std::vector<const Clip*> text_clips_at(const std::vector<Clip>& clips, std::int64_t t);

// A safe zone in fractions of the canvas.
struct SafeArea {
  float top = 0, height = 1, left = 0, width = 1;
};
// The text layers that leave the zone by more than 1% of the canvas: above or below it, and for
// captions also to either side.
std::vector<const Clip*> outside_safe_zone(const std::vector<Clip>& clips, const SafeArea& zone);
// Laid-out text that was cut off (`cut`), or only made smaller to fit (not `cut`).
std::vector<const Clip*> squeezed_text_clips(const std::vector<Clip>& clips, bool cut);
std::vector<const Clip*> title_image_shape_clips(const std::vector<Clip>& clips);
// The text layers (captions left out) whose text isn't blank.
std::vector<const Clip*> visible_text_clips(const std::vector<Clip>& clips);
// Shapes covering at least 0.9 of the canvas each way.
std::vector<const Clip*> full_frame_shapes(const std::vector<Clip>& clips);
// The keys of `property` within `window` of the clip's opening, or (at_end) of its closing.
std::vector<const Keyframe*> edge_keyframes(const std::vector<Keyframe>& keys, AnimProp property,
                                            bool at_end, std::int64_t length, std::int64_t window);
std::vector<const Keyframe*> volume_keyframes(const std::vector<Keyframe>& keys);
std::vector<std::int64_t> title_durations(const std::vector<Clip>& clips);

// The high-severity issues as JSON, for the checks that only stop on those.
nlohmann::json high_severity_issues(const std::vector<DesignIssue>& issues);
// Of "x", "y", "width" and "height" (in that order), those the arguments carry, null included.
std::vector<std::string> geometry_keys_in(const nlohmann::json& args);
// The string elements of an array; nothing for a missing value or one that isn't an array.
std::vector<std::string> json_array_strings(const nlohmann::json* value);
std::vector<std::string_view> json_array_strs(const nlohmann::json* value);

}  // namespace qm_mcp::design_review
