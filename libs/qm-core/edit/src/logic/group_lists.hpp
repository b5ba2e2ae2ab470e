// Small questions and clean-ups over a project's clip list that the group commands, preset
// application and the recipes share: members of a group or part, levels still open, lanes,
// flex slots, the group records every member carries, and boxes of whole groups. Each walks
// the list once, in order. The clips of a group or part are `group_members` (logic/groups.hpp);
// dropping the records of groups a clip left is `Clip::retain_group_records`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "logic/group_layout.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

using model::clip::Clip;
using model::clip::ClipGroup;
using model::timeline::LaneKey;

// ---- membership ----

// (index, clip) of the level's members off the sound tracks; indices count from `first`.
std::vector<std::pair<std::size_t, const Clip*>> visual_members_indexed(std::span<const Clip> clips,
                                                                        std::size_t first,
                                                                        const GroupId& group);
// Indices from `start` of the members of `group` whose first non-inner part from `level` on is
// not among `handled` (a member with no such part stays).
std::vector<std::size_t> members_open_at_level(std::span<const Clip* const> members,
                                               std::size_t start, std::size_t level,
                                               std::span<const GroupId> handled,
                                               const GroupId& group);
// The given (id, level) first, then (part id, start + k) for the k-th part (from 1, inner ones
// counted) that is not inner.
std::vector<std::pair<GroupId, std::size_t>> non_inner_part_ids_indexed(
    std::optional<std::pair<GroupId, std::size_t>> given,
    std::span<const model::clip::GroupPart> parts, std::size_t start);
// The group's layout entry (when it has one), then each part's that has one.
std::vector<LevelEntry> group_layout_entries(const ClipGroup& group);

// ---- lanes ----

std::vector<std::size_t> lane_indices_of_clips(std::span<const ClipId> ids,
                                               std::span<const Clip> clips,
                                               std::span<const LaneKey> keys);

// ---- flex members and slots ----

struct FlexMember {
  std::array<float, 4> box{};  // x, y, width, height
  bool is_text = false;
  std::array<float, 4> own{};
};
std::vector<const FlexMember*> non_text_members(std::span<const FlexMember* const> members);
std::vector<FlexMember> members_with_natural_size(std::span<const FlexMember> members);

// The box group layout uses for a member, in canvas fractions: x and y from the clip's latest
// `x` and `y` keys (the later of two at one time) when it has them, else from its transform;
// width and height from its transform.
std::array<float, 4> member_box(const Clip& clip);
// The member record of `clip` (at `position` of `clips`); none when its box or its own box isn't
// finite or the box has no area, since such a member can't say how its card was sized.
std::optional<FlexMember> flex_member_of_clip(std::span<const Clip> clips, std::size_t position,
                                              const Clip& clip);
// Members of the clips with a `flex` and no `width` or `height` key, in list order.
std::vector<FlexMember> flex_member_boxes(std::span<const Clip> clips);
// The same, each from `flex_member_of_clip`; clips it gives none for are left out.
std::vector<FlexMember> sizeable_flex_members(std::span<const Clip> clips);
// How much the members were scaled from their own boxes, across and down: the medians of box
// over own size, over the members with a natural size that are not text (all of them when
// every one is text). None without such a member.
std::optional<std::array<float, 2>> median_member_scale(std::span<const FlexMember> members);

// Where a catalogue card's clips stand against the frame their layout tree was solved in: a
// card moved or resized as a whole. A position p (canvas px) maps into the frame as
// (p - offset) / scale; font sizes, stroke widths and corner radii divide by `size`.
struct CardFrameMapping {
  std::array<float, 2> scale{1, 1};
  std::array<float, 2> offset{0, 0};  // whole canvas px
  float size = 1;
  bool operator==(const CardFrameMapping&) const = default;
};
// None when the card stands in its frame (scale within 1e-4 of 1 and no whole-pixel offset), no
// member can tell, or the members' scales differ by more than 1% (a layer resized by hand).
std::optional<CardFrameMapping> card_frame_mapping(std::span<const Clip> card, float canvas_w,
                                                   float canvas_h);
// The card's clips into the frame (`into`) or back out of it.
void map_card_clips(std::vector<Clip>& card, const CardFrameMapping& mapping, float canvas_w,
                    float canvas_h, bool into);
// `solved` (solved in the frame from `mapped`, which `original` was mapped into) back out of
// the frame; a value the solve left as it was mapped is `original`'s exactly.
void map_card_clips_back(std::vector<Clip>& solved, const std::vector<Clip>& mapped,
                         const std::vector<Clip>& original, const CardFrameMapping& mapping,
                         float canvas_w, float canvas_h);

// ---- frames of linked clips ----

// A clip's place at a time, in canvas px: the box's corner and size before rotation and scale,
// the rotation (degrees) and scale about its pivot, and the pivot itself.
struct ClipFrame {
  ClipId id;
  float x = 0, y = 0, width = 0, height = 0;
  float rotation = 0;
  float scale = 1;
  float pivot_x = 0, pivot_y = 0;
  bool operator==(const ClipFrame&) const = default;
};
// The clip's frame at timeline time `at` on a canvas_w x canvas_h canvas, following the layers
// it is linked to (`parent`, looked up in `clips`) from their resting pose; none when a value
// isn't finite or the links loop or run deeper than 32.
std::optional<ClipFrame> clip_frame_at(const Clip& clip, std::span<const Clip> clips, Time at,
                                       float canvas_w, float canvas_h);
// The frames of the clips with a `parent` or a `pivot`, or in one of the levels `groups`, in
// list order; a clip without a frame is left out.
std::vector<ClipFrame> linked_clip_frames(std::span<const Clip> clips,
                                          std::span<const GroupId> groups, Time at, float canvas_w,
                                          float canvas_h);

// ---- group records on members ----

// Keeps only motions that turn or move the group in depth.
void drop_flat_group_motions(std::vector<model::clip::GroupMotion>& list);
// Removes the grouped clips whose first non-inner part from position `depth` on is in `ids`.
void drop_clips_by_item_at_depth(std::vector<Clip>& clips, std::size_t depth,
                                 std::span<const GroupId> ids);

// ---- folds ----

struct ClippingLayout {
  const Clip* clip = nullptr;
  GroupId level;
  const model::clip::GroupLayout* layout = nullptr;
};
// The first clip whose group (before its parts) has the id and a layout that cuts to the frame.
std::optional<ClippingLayout> find_clipping_layout(std::span<const Clip> clips,
                                                   const GroupId& group);

struct CanvasSettings {
  model::clip::GroupLayout layout;
  float width = 0;
  float height = 0;
};
// The start box grown by the estimated box of each clip in `ids` (a changed copy preferred).
LayoutBox member_clips_box(std::span<const Clip> clips, const std::set<ClipId>& ids,
                           std::span<const Clip> changed, const CanvasSettings& canvas,
                           LayoutBox start);
// An item of a group: its clips, or a stored box.
using GroupItem = std::variant<std::vector<const Clip*>, LayoutBox>;
// The start box grown by every item but the one at `except`: a stored box as it is, an item of
// clips by each clip's estimated box (a changed copy preferred).
LayoutBox group_items_box_except(std::span<const GroupItem> items, std::size_t except,
                                 std::span<const Clip> changed, const CanvasSettings& canvas,
                                 LayoutBox start);
// Adds to `ids` the id of each clip of `first`, then of each group's clips in order, then of
// `last`.
void collect_clip_ids(std::span<const Clip> first, std::span<const std::vector<Clip>> groups,
                      std::span<const Clip> last, std::set<ClipId>& ids);

// The last step of the depth levels: each id whose clip's lane stands in `order` at one of the
// ascending `positions` gets `last` minus that position's rank; other ids get no entry.
void clip_lane_levels(std::span<const ClipId> ids, const model::timeline::Timeline& timeline,
                      std::span<const LaneKey> order, std::span<const std::size_t> positions,
                      std::size_t last, std::map<ClipId, std::size_t>& levels);

// Depth levels of clips by lane stacking: the lane that comes first in the stacking order (the
// furthest back) the highest level, clips on one lane sharing it.
std::map<ClipId, std::size_t> clip_depth_levels(const model::project::Project& project,
                                                std::span<const ClipId> ids);

}  // namespace qm_core::logic
