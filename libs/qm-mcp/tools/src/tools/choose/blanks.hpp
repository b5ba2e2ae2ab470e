// Which text blanks of a catalogue item show at an aspect: the item is tried on a throw-away
// project with a marker word in every blank, and the markers found in the clips it made tell.
// Answers are kept for the life of the program, per item and aspect.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_mcp::choose {

// A new project named "scratch" at the aspect with the item applied through preset_apply
// (with `values` when given); none when the command does not read or the apply fails.
std::optional<qm_core::model::project::Project> trial_build(
    std::string_view item_id, const qm_core::model::project::Aspect& aspect,
    const nlohmann::json* values);

// The item's "text" and "list" blanks that show at the aspect, in the item's order; every one
// of them when the trial cannot be built or the item is a code layer. Never fails.
std::vector<std::string> shown_text_blanks(const qm_core::catalog::presets::PresetEntry& item,
                                           const qm_core::model::project::Aspect& aspect);

// A scene whose "id" names a catalogue item gets an empty text for every shown "text" blank
// that its "fill" object lacks altogether, so the item shows nothing there rather than its
// sample words.
void blank_shown_text(nlohmann::json& scene, const qm_core::model::project::Aspect& aspect);

}  // namespace qm_mcp::choose
