// Pieces the scene build shares with the rest of the choose module: project facts, commands
// from a name and arguments, the blanks an item shows and offers, the clips an item placed,
// the look of a build. These are the least forms the build needs; the choose module's own
// versions take their place when they exist.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::catalog::presets {
struct PresetEntry;
struct PresetValue;
}  // namespace qm_core::catalog::presets
namespace qm_core::model::project {
struct Aspect;
struct Project;
}  // namespace qm_core::model::project

namespace qm_mcp::choose::scenes {

// What catalogue choice knows of a project.
struct ProjectFacts {
  std::set<std::string> used;        // catalogue ids the clips came from
  std::set<std::string> favourites;  // the brand kit's favourite keys
  std::uint64_t variation = 7;       // stable per project id
};
ProjectFacts project_facts(const qm_core::model::project::Project& project);

// The keys of `favourites` that begin with `prefix`, the prefix taken off, in set order.
std::vector<std::string> favourite_keys_by_prefix(const std::set<std::string>& favourites,
                                                  std::string_view prefix);

// {"command": name, "args": args} read as a command; "<name>: <reader's error>" when it doesn't.
std::expected<qm_core::commands::CommandCall, std::string> command_call(std::string_view name,
                                                                        const nlohmann::json& args);

// "<first step>, then <last step>", empty when over 80 characters or without steps.
std::string first_then_last(const std::vector<std::string>& steps);

// The item's text and list blanks whose words show at the aspect.
std::vector<std::string> shown_text_blanks(const qm_core::catalog::presets::PresetEntry& item,
                                           const qm_core::model::project::Aspect& aspect);
// The blanks offered to agents: pictures, shown words and counter numbers; a blank with a
// maximum as "name (up to N)".
std::vector<std::string> offered_blanks(const qm_core::catalog::presets::PresetEntry& item,
                                        const qm_core::model::project::Aspect& aspect);
// Shown text blanks the scene's fill leaves out become empty texts.
void blank_shown_text(nlohmann::json& scene, const qm_core::model::project::Aspect& aspect);

bool is_number_blank(const qm_core::catalog::presets::PresetValue& value);
bool reads_as_statistic(std::string_view text);
// The text's fact words (figures, acronyms, "thousands") that the lower-cased brief lacks.
std::vector<std::string> fact_words_missing_from(std::string_view text,
                                                 std::string_view lowered_brief);

// The clips the item placed and every clip of their groups, in timeline order.
std::vector<qm_core::model::clip::Clip> preset_clips(
    const std::vector<qm_core::model::clip::Clip>& clips, std::string_view preset_id);

// One look of the scene builder.
struct Look {
  std::string id;
  std::vector<std::string> stops;
  std::string texture;
  float texture_opacity = 1;
  std::string cut;
  std::string sound;
  std::string font;
  std::string accent;
};
// The look for a direction or a mood; none while the build has no looks catalogue.
std::optional<Look> pick_look(const std::optional<std::string>& direction, std::string_view mood,
                              std::uint64_t seed);

}  // namespace qm_mcp::choose::scenes
