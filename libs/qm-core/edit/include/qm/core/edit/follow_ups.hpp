// The follow-up edits that the edit document runs after every command: the layout of clip
// groups and catalogue cards, and the preset values of a group (not built yet: "nothing to
// do"). Each function is the one place its module plugs in. The lock, protection and scope
// checks, the keyframe pull-in and the project check are called from their own modules.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/context.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::edit {

// The auto layout levels one edit (or one batch) touched and how they were before it.
struct LayoutFollowUp {
  std::vector<GroupId> levels;  // no duplicates, first seen first
  // The lanes' stacking list before and after an edit that changed it; set once.
  std::optional<
      std::pair<std::vector<model::timeline::LaneKey>, std::vector<model::timeline::LaneKey>>>
      stacking;
  std::map<GroupId, std::optional<model::clip::GroupLayout>> earlier;  // first record wins
  std::map<ClipId, model::clip::Clip> moved;  // clips the edit only moved, as they were
};

// Deferred group re-layouts of one apply or of a whole batch.
struct FollowUpState {
  LayoutFollowUp layout;
  // A stacking edit whose cards were re-solved still owes the groups' layout, which must see
  // the cards' new places.
  bool has_deferred() const { return layout.stacking.has_value(); }
};

namespace follow_ups {

using model::clip::Clip;
using model::project::Project;

// ---- clip groups ----

// The catalogue cards the written list touched, solved again; none when no card moved, and then
// `state` holds the auto layout levels the edit touched.
std::optional<ChangeList> group_follow_up(const Project& project, const ChangeList& written,
                                          FollowUpState& state);
// The auto layout of the levels noted in `state`; none when nothing moved.
std::optional<ChangeList> group_finish(const Project& project, FollowUpState& state);

// ---- presets ----

// Preset values derived again from the clips of one group. Not built yet: none.
std::optional<std::map<std::string, rec::JsonValue>> preset_values_from_group(
    const Project& project, GroupId group);

}  // namespace follow_ups

}  // namespace qm_core::edit
