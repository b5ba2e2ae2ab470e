// Catalogue items made of ordinary edit commands: the item's commands are written one by one
// into a working copy of the project, and what changed between the project and the copy becomes
// the change list of the one command that added the item.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/preset_ref.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::preset {

using catalog::presets::JsonObject;
using catalog::presets::PresetEntry;
using edit::CoreError;
using model::project::Project;

// A copy of the project that an item's commands are written into, each as it would be on its
// own: its change list computed from the copy as it stands, then written.
class WorkingProject {
 public:
  explicit WorkingProject(Project project) : project_(std::move(project)) {}
  const Project& project() const { return project_; }
  // The command's own error when it refuses; the copy then holds what came before it.
  std::expected<void, CoreError> apply(const CommandCall& call);

 private:
  Project project_;
};

// ---- building blocks ----

// A value counts as given unless it is null, an empty list, or a text of white space only.
bool value_given(const nlohmann::json& value);
// "length" as microseconds when the values hold it as a number (seconds, rounded half away from
// zero, held at the 64-bit limits, NaN 0); none otherwise.
std::optional<Time> given_length(const JsonObject& values);
// The layer a layer item acts on: the picked clip, else the topmost picture or video clip under
// `time` on a screen, camera, b-roll or images lane (ties go to the later clip).
std::optional<model::clip::Clip> target_clip(const Project& project,
                                             const std::optional<ClipId>& target, Time time);

// ---- expansion ----

// Writes the item's commands at `start` (on the picked layer, when the item needs one) into the
// working copy, stopping at the first failure; what was written before it stays.
std::expected<void, CoreError> expand(const PresetEntry& item, Time start,
                                      const std::optional<ClipId>& target, const JsonObject& values,
                                      WorkingProject& working);
// Items that add layers, and items that restyle the picked picture or video. A recipe item's
// `recipe_add` arguments: its fixed options and its values by name (texts, colours and the
// font as they are, the length in microseconds, words and media as text lists, numbers as a
// number list, anything else among the options), the picked layer and, for the recipes drawn
// over it, that layer's box.
nlohmann::json recipe_add_arguments(const PresetEntry& item,
                                    const catalog::presets::how::Recipe& recipe, Time start,
                                    const std::optional<ClipId>& target, const JsonObject& values,
                                    const Project& project);
std::expected<void, CoreError> expand_recipe(const PresetEntry& item,
                                             const catalog::presets::how::Recipe& recipe,
                                             Time start, const std::optional<ClipId>& target,
                                             const JsonObject& values, WorkingProject& working);
std::expected<void, CoreError> expand_generator(const std::string& generator, Time start,
                                                const JsonObject& values, WorkingProject& working);
std::expected<void, CoreError> expand_text_style(const catalog::presets::how::TextStyle& style,
                                                 const std::string& name, Time start,
                                                 const JsonObject& values, WorkingProject& working);
// Looks, grade effects and device frames.
std::expected<void, CoreError> expand_look(const catalog::presets::PresetHow& how,
                                           const std::optional<ClipId>& target, Time start,
                                           const JsonObject& values, WorkingProject& working);
// The picked picture shown as a rounded app icon with a drop shadow.
std::expected<void, CoreError> expand_app_icon(const std::optional<ClipId>& target, Time start,
                                               WorkingProject& working);
// A motion item on a whole group, through the group's own motion.
std::expected<void, CoreError> expand_group_motion(const PresetEntry& item, const GroupId& group,
                                                   const JsonObject& values,
                                                   WorkingProject& working);

// ---- the change list ----

// What the expansion did, from `before` to `after`: changed and added clips in the after's order
// (the first added clip carries `ref` unless a clip already carries an equal one; new fixed-size
// text layers are refitted to the canvas), removed clips, the lane order, lane states, new and
// changed media, and new clip effects.
edit::ChangeList collect_preset_changes(const Project& before, const Project& after,
                                        const model::clip::PresetRef& ref);

// `preset_apply` against a catalogue of the caller's choosing (the command uses the built-in
// one).
Result apply_preset(const Project& project, const apply::PresetApply& args,
                    const catalog::presets::Catalogue& catalogue);

}  // namespace qm_core::commands::preset
