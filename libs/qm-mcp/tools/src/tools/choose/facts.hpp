// What catalogue choice knows of a project, and the small steps the choose tools and the scene
// build share: commands read from a name and arguments, the blanks an agent must fill, words
// corrected with a spelling map, the clips made from one item, a list of steps in one line,
// and the undo-depth steps that bracket a multi-step build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::choose {

using qm_core::catalog::presets::PresetEntry;
using qm_core::model::clip::Clip;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;

struct ProjectFacts {
  std::set<std::string> used;        // catalogue item ids the project's clips came from
  std::set<std::string> favourites;  // the brand kit's favourite keys (callers add the host's)
  std::set<std::string> kit_favourites;  // the brand kit's own: the saved presets offered
  std::uint64_t variation = 7;       // stable per project: picks and tie-breaks
  bool person_on_camera = false;
  bool speech = false;
  bool own_media = false;
  bool brand_logo = false;
  bool operator==(const ProjectFacts&) const = default;
};

ProjectFacts project_facts(const Project& project);
// The project id's 36-character text hashed from 7: × 31 + each byte, wrapping.
std::uint64_t project_variation(const Project& project);
std::uint64_t text_variation(std::string_view text);

// {"command": name, "args": args} read as a command; "<name>: <reader's message>" otherwise.
std::expected<qm_core::commands::CommandCall, std::string> command_call(std::string_view name,
                                                                        const nlohmann::json& args);
// The same for the command that takes `Record`.
template <class Record>
std::expected<qm_core::commands::CommandCall, std::string> command_call(
    const nlohmann::json& args) {
  using qm_core::commands::CommandCall;
  auto call = CommandCall::from_args<Record>(args);
  if (!call)
    return std::unexpected(std::string(CommandCall::name_of<Record>()) + ": " +
                           call.error().message);
  return std::move(*call);
}

// The blanks of the item an agent must fill at the aspect, "name" or "name (up to N)".
std::vector<std::string> item_fill(const PresetEntry& item, const Aspect& aspect);

// An item needs pictures when a picture blank has no usable default (a non-empty text or
// list); product, presenter and comment items and two icon galleries never do.
bool item_needs_pictures(const PresetEntry& item);

// Heard word (lower-cased) → right spelling, in order; the first matching pair wins.
using Spellings = std::vector<std::pair<std::string, std::string>>;
struct Spelled {
  std::string text;
  std::set<std::string> used;  // the heard words that matched
};
// Each white-space word whose core (the word less leading and trailing characters that are
// neither letters nor digits), lower-cased, is a heard word gets its core replaced; a core of
// two or more characters without a lower-case letter gets the spelling in capitals. Words are
// joined with single spaces.
Spelled apply_spelling(std::string_view text, const Spellings& pairs);

// In clip order, the clips made from the item and every clip of those clips' groups.
std::vector<const Clip*> clips_from_item(std::span<const Clip> clips, std::string_view item_id);

// "<first step>, then <last step>" for a one-line summary; empty for no steps or past 80
// characters.
std::string first_then_last(std::span<const std::string> steps);

// ---- Steps on the open project's document (for ToolHost::with_project) ----

// Stores the document's undo depth; never fails.
Answer note_undo_depth(qm_core::edit::Document& document, std::size_t& depth);
// Undoes and drops every step above the stored depth; a failure is its display text.
Answer roll_back_build(qm_core::edit::Document& document, std::size_t depth);
// Stores the open project's variation number (the project seed); never fails.
Answer project_seed(qm_core::edit::Document& document, std::uint64_t& seed);

}  // namespace qm_mcp::choose
