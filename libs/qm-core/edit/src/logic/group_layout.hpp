// Auto layout of clip groups: what the levels' stored layouts say about the members now, and
// the record of the levels an edit touched, for the layout that follows the edit.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// Whether some clip carries, for the level `group` (a group's id or a part's id), a layout
// that cuts the members to the frame.
bool group_layout_clips_now(std::span<const model::clip::Clip> clips, const GroupId& group);

// The auto layout levels one edit (or one batch) touched and how they were before it.
struct LayoutFollowUp {
  std::vector<GroupId> levels;  // no duplicates, first seen first
  // The lanes' stacking order before and after an edit that changed it; set once.
  std::optional<std::pair<std::vector<model::timeline::LaneKey>,
                          std::vector<model::timeline::LaneKey>>>
      stacking;
  std::map<GroupId, std::optional<model::clip::GroupLayout>> earlier;  // first record wins
  std::map<ClipId, model::clip::Clip> moved;  // clips the edit only moved, as they were
};

// Notes in `record` the levels with a layout that the clip changes of `changes` touched, the
// layouts they had before, the clips that were only moved, and the stacking order of an edit
// that is nothing but a change of it.
void follow_up_record_changes(const edit::ChangeList& changes, LayoutFollowUp& record);

}  // namespace qm_core::logic
