// The follow-up edits that the edit document runs after every command and that belong to
// modules not built yet (clip-group layout, preset values of a group). Each function is the one
// place its module plugs in; until then it answers "nothing to do". The lock, protection and
// scope checks, the keyframe pull-in and the project check are called from their own modules.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/context.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::edit {

// Deferred group re-layouts of one apply or of a whole batch.
struct FollowUpState {
  bool has_deferred() const { return false; }
};

namespace follow_ups {

using model::clip::Clip;
using model::project::Project;

// ---- clip groups ----

// Re-layout of the groups the written list affected; may defer work into `state`. Not built yet:
// none.
std::optional<ChangeList> group_follow_up(const Project& project, const ChangeList& written,
                                          FollowUpState& state);
// The re-layouts deferred in `state`. Not built yet: none.
std::optional<ChangeList> group_finish(const Project& project, FollowUpState& state);

// ---- presets ----

// Preset values derived again from the clips of one group. Not built yet: none.
std::optional<std::map<std::string, rec::JsonValue>> preset_values_from_group(
    const Project& project, GroupId group);

}  // namespace follow_ups

}  // namespace qm_core::edit
