// Small questions and clean-ups over a project's clip list that the group commands, preset
// application and the recipes share: members of a group or part, levels still open, lanes,
// flex slots, the group records every member carries, and boxes of whole groups. Each walks
// the list once, in order. The clips of a group or part are `group_members` (logic/groups.hpp);
// dropping the records of groups a clip left is `Clip::retain_group_records`.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "logic/group_layout.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic {

using model::clip::Clip;
using model::clip::ClipGroup;
using model::timeline::LaneKey;

// ---- membership ----

// The `group` records of the clips whose group is `group`'s own id.
std::vector<const ClipGroup*> member_groups_with_id(std::span<const Clip* const> clips,
                                                     const ClipGroup& group);
// Indices from `start` on of the members in the level `ids[current]`.
std::vector<std::size_t> member_indices_in_group_or_part(std::span<const Clip* const> members,
                                                         std::size_t start,
                                                         std::span<const GroupId> ids,
                                                         std::size_t current);
// (index, clip) of the level's members off the sound tracks; indices count from `first`.
std::vector<std::pair<std::size_t, const Clip*>> visual_members_indexed(
    std::span<const Clip> clips, std::size_t first, const GroupId& group);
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

std::vector<std::size_t> lane_indices_in_list(std::span<const LaneKey> keys, std::size_t first,
                                              std::span<const LaneKey> wanted);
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
std::vector<std::size_t> indices_without_flex(std::span<const Clip> clips, std::size_t from,
                                              std::size_t to);
std::vector<std::size_t> indices_in_flex_slot(std::span<const Clip> clips, std::size_t from,
                                              std::size_t to, std::uint32_t slot);
std::vector<std::uint32_t> flex_slots_of_clips(std::span<const Clip> clips);
std::vector<std::int32_t> text_kid_slots(std::span<const model::flex::FlexKid> kids);

// ---- group records on members ----

void drop_group_motion(std::vector<model::clip::GroupMotion>& list, const GroupId& group);
void drop_group_multicam(std::vector<model::clip::GroupMulticam>& list, const GroupId& group);
void drop_group_drawn_masks(std::vector<model::clip::GroupDrawnMasks>& list, const GroupId& group);
void drop_group_part(std::vector<model::clip::GroupPart>& parts, const GroupId& part);
// Keeps only motions that turn or move the group in depth.
void drop_flat_group_motions(std::vector<model::clip::GroupMotion>& list);
void drop_group_in_outs_named(std::vector<model::clip::GroupInOut>& list, std::string_view name);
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
std::optional<ClippingLayout> find_clipping_layout(std::span<const Clip> clips, const GroupId& group);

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
LayoutBox group_items_box_except(std::span<const GroupItem> items, std::size_t skip,
                                 std::span<const Clip> changed, const CanvasSettings& canvas,
                                 LayoutBox start);
void collect_clip_ids(std::span<const Clip> a, std::span<const std::vector<Clip>> groups,
                      std::span<const Clip> b, std::set<ClipId>& ids);

// Depth levels of clips by lane stacking: the lane that comes first in the stacking order (the
// furthest back) the highest level, clips on one lane sharing it.
std::map<ClipId, std::size_t> clip_depth_levels(const model::project::Project& project,
                                                std::span<const ClipId> ids);

}  // namespace qm_core::logic
