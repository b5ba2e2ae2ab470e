// Auto layout of clip groups: the solver that lines up one level's layers, the pass that lays
// out a list of levels and turns placements into clip changes, the follow-up that decides after
// an edit which levels and catalogue cards must run again. The painted frames the scene asks
// for are qm/core/logic/frame_backgrounds.hpp.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/follow_ups.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

using edit::LayoutFollowUp;

// left, top, right, bottom in canvas px.
using LayoutBox = std::array<float, 4>;
// Clip id to a new box (x, y, width, height) in fractions of the canvas.
using Placements = std::map<ClipId, std::array<float, 4>>;
// The lanes in stacking order, back first, before and after a stacking edit.
using StackLists =
    std::pair<std::vector<model::timeline::LaneKey>, std::vector<model::timeline::LaneKey>>;

// The union of two boxes; a NaN edge gives way to the other.
LayoutBox unite_boxes(const LayoutBox& a, const LayoutBox& b);

// The leading offset along the line of each of `line_count` lines: with a fixed length, what the
// line's members (sizes and the gaps between them) leave of it times the alignment's share (0,
// 1/2 or 1), never below 0; 0 for every line without one (the caller gives none when the layout
// spreads its members or places them by hand). Members pair their line number and their size up
// to the shorter list.
std::vector<float> group_line_offsets(std::size_t line_count,
                                      std::span<const std::size_t> member_lines,
                                      std::span<const float> member_sizes, float gap,
                                      std::optional<float> length, model::clip::LayoutAlign align);

// Whether the box at `index` encloses the union of all the other boxes, give or take one unit
// on every side; false when there is no other box.
bool group_box_covers_others(std::span<const LayoutBox> boxes, std::size_t index);

// Whether some clip carries, for the level `group` (a group's id or a part's id), a layout
// that cuts the members to the frame.
bool group_layout_clips_now(std::span<const model::clip::Clip> clips, const GroupId& group);

// The level's members on the visual tracks, in list order.
std::vector<const model::clip::Clip*> group_visual_members(std::span<const model::clip::Clip> clips,
                                                           const GroupId& level);

// Where a clip sits for layout, in canvas px: its transform box at mid-clip, or for a text
// without sizing in a hugging frame an estimate of the words themselves.
LayoutBox clip_box_estimate(const model::clip::Clip& clip, const model::clip::GroupLayout& layout,
                            float canvas_w, float canvas_h);

// The clip's x (or y) at half its duration: the key in force there, else the transform's.
float mid_clip_position(const model::clip::Clip& clip, bool y);

// Lines up the layers of one level; fills `out` and returns the frame rectangle, none when the
// level has no layers. `clips` are laid out; `timeline` is where absolute members are read.
std::optional<LayoutBox> layout_group(std::span<const model::clip::Clip> clips,
                                      std::span<const model::clip::Clip> timeline,
                                      const GroupId& level, float canvas_w, float canvas_h,
                                      const model::clip::GroupLayout& layout,
                                      const std::optional<model::clip::GroupLayout>& earlier,
                                      const StackLists* stacking, Placements& out,
                                      std::span<const model::clip::Clip> overrides);

// What a level measures its members with: the canvas, the scale of its numbers (the short side
// over 1080), its direction, whether texts without sizing hug their words (the level sets a
// size), and the room across its line when it has one.
struct MemberMeasure {
  float canvas_w = 0;
  float canvas_h = 0;
  float scale = 1;
  bool row = true;
  bool texts_hug = false;
  std::optional<float> cross_room;
};
// A member clip and the box it was measured in (canvas px, left, top, right, bottom).
struct GroupMember {
  const model::clip::Clip* clip = nullptr;
  LayoutBox frame{};
};
// The size (px) the level gives a member of its own: a text measured with the text measurer
// (line height 1.2 unless set), a filling side taking the room across, then the clip's sizing
// limits. None for a member that has no size of its own (no sizing and no text).
std::optional<std::array<float, 2>> group_member_size(const model::clip::Clip& clip,
                                                      const LayoutBox& frame,
                                                      const MemberMeasure& measure);
// `group_member_size` of each member, in order, all with the same settings.
std::vector<std::optional<std::array<float, 2>>> member_sizes(std::span<const GroupMember> members,
                                                              const MemberMeasure& measure);

struct LevelEntry {
  GroupId id;
  model::clip::GroupLayout layout;
};

// Lays out the levels (deepest first) and gives the clip changes; none when nothing moved.
std::optional<edit::ChangeList> layout_groups(const model::project::Project& project,
                                              std::span<const LevelEntry> levels,
                                              const LayoutFollowUp& record,
                                              const StackLists* stacking);

// The levels the record names (every laid-out level after a stacking edit), laid out.
std::optional<edit::ChangeList> auto_layout_groups(const model::project::Project& project,
                                                   const LayoutFollowUp& record);

// Notes in `record` the levels with a layout that the clip changes of `changes` touched, the
// layouts they had before, the clips that were only moved, and the stacking order of an edit
// that is nothing but a change of it.
void follow_up_record_changes(const edit::ChangeList& changes, LayoutFollowUp& record);

// After an edit: the catalogue cards it touched solved again; none when no card moved, and
// then `record` holds the levels for `auto_layout_groups`.
std::optional<edit::ChangeList> layout_follow_ups(const model::project::Project& project,
                                                  const edit::ChangeList& changes,
                                                  LayoutFollowUp& record);

// What one clip change asks of the card follow-up: which groups to solve again.
struct LayoutScan {
  std::vector<GroupId> preset_groups;  // repeats allowed
  std::vector<GroupId> layout_groups;  // no duplicates, first seen first
  std::vector<std::pair<ClipId, float>> remeasure;  // text clips whose size changed alone
};
void scan_clip_change(LayoutScan& scan, const model::clip::Clip& before,
                      const model::clip::Clip* after);

// ---- ordering rules several commands sort with ----

// Values by their text form, byte by byte (a prefix first): ids in a reproducible order.
template <class T>
bool by_text_order(const T& a, const T& b) {
  return a.to_string() < b.to_string();
}

// Sets of clips by the highest lane each reaches in `stack` (back to front): the higher first,
// sets with no lane in the stack last.
bool by_stack_height(std::span<const model::timeline::LaneKey> stack,
                     std::span<const model::clip::Clip* const> a,
                     std::span<const model::clip::Clip* const> b);
// The same on row numbers into `rows`; a number outside the table sorts last.
bool by_stack_height_of_rows(std::span<const model::timeline::LaneKey> stack,
                             std::span<const std::vector<const model::clip::Clip*>> rows,
                             std::size_t a, std::size_t b);

// Code-layer keys at positions i and j of `keys` by their "at" (within 0.001 the same instant,
// an "off" key first there, else their order).
bool code_key_order(std::span<const nlohmann::json> keys, std::size_t i, std::size_t j);

// The levels with a layout that one clip change touches, and their part records as before.
struct GroupFrames {
  std::vector<GroupId> ids;  // no duplicates, first seen first
  std::map<GroupId, std::optional<model::clip::GroupPart>> before;
};
void collect_group_frames(GroupFrames& frames, const model::clip::Clip* before,
                          const model::clip::Clip* after, float tolerance);

}  // namespace qm_core::logic
