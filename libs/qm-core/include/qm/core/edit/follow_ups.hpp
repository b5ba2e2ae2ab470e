// The checks and follow-up edits that the edit document runs around every command, as far as
// they belong to other modules (locks and protections, clip-group layout, preset values,
// keyframe clean-up, project validation). Each function is the one place its module plugs in;
// those not yet built answer "nothing to do".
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

// ---- locks and protections ----

// The person's own edit: clips with locked properties or keyframes get their locked values back;
// changes left without effect are dropped. Not built yet: leaves the list as it is.
void keep_locked(ChangeList& list);

// The locked properties of `before` that the change alters, in lock-list order. Not built yet:
// none.
std::vector<std::string> locked_paths(const Clip& before, const Clip& after);

// An agent's clip change against the protections and the scope. Not built yet: passes.
std::optional<CoreError> check_clip_change(
    const Clip* before, const Clip* after,
    std::span<const model::presentation::Protection> protections, const EditScope* scope);

// The project-level aspects the list touches, each once, in first-seen order. Not built yet:
// none.
std::vector<std::string> project_aspects(const ChangeList& list);

// Passes without a scope or when the scope allows `project`; else OutOfScope naming the label
// and the allowed aspects.
std::optional<CoreError> check_project_aspect(std::string_view label, const EditScope* scope);

// ---- clip groups ----

// Re-layout of the groups the written list affected; may defer work into `state`. Not built yet:
// none.
std::optional<ChangeList> group_follow_up(const Project& project, const ChangeList& written,
                                          FollowUpState& state);
// The re-layouts deferred in `state`. Not built yet: none.
std::optional<ChangeList> group_finish(const Project& project, FollowUpState& state);

// ---- presets, keyframes, validation ----

// Preset values derived again from the clips of one group. Not built yet: none.
std::optional<std::map<std::string, rec::JsonValue>> preset_values_from_group(
    const Project& project, GroupId group);

// Moves keyframes lying before 0 or after the clip's duration onto its start or end; the number
// of keys moved. Not built yet: 0.
std::size_t pull_keyframes_into_clip(Clip& clip);

// The whole-project check that ends every apply. Not built yet: passes.
std::expected<void, CoreError> validate_project(const Project& project);

}  // namespace follow_ups

}  // namespace qm_core::edit
