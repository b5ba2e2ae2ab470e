// The check of a planned list of scenes against the catalogue, the person's request and the
// aspect: each finding says where ("scenes[2].fill.title"), what ("problem") and what to do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/aspect.hpp"
#include "tools/presets/presets.hpp"

namespace qm_core::catalog::presets {
struct PresetEntry;
}

namespace qm_mcp::choose::scenes {

// The fix items {"do", "problem", "slot"}; empty when the scenes may be built. `saved` are the
// person's saved presets that "saved:" ids name.
nlohmann::json check_scenes(const nlohmann::json& scenes, std::string_view brief,
                            const qm_core::model::project::Aspect& aspect, bool subject_mode,
                            const std::vector<presets::SavedPreset>& saved);

// The rules on the words given for one item's blanks.
void check_item_blanks(const std::string& slot, const qm_core::catalog::presets::PresetEntry& item,
                       const nlohmann::json* fill, std::string_view brief,
                       const qm_core::model::project::Aspect& aspect, bool subject_mode,
                       nlohmann::json& fixes);

}  // namespace qm_mcp::choose::scenes
