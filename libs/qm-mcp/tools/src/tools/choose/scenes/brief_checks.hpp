// Guards against invented facts: figures in filled words, figures the person's request needs but
// doesn't give; and the person's saved presets named by a scene.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/presets/presets.hpp"

namespace qm_mcp::choose::scenes {

// Whether the text claims something with a figure (10K+, 50%, "worldwide").
bool has_stat_claim(std::string_view text);

// {"rule": "missing_fact", "do"} for each fact the brief asks for without giving a figure.
nlohmann::json missing_fact_notes(std::string_view brief);

// The words of `text` (runs of letters and digits) that state a fact - a figure, an acronym,
// "thousands" - and that the lower-cased brief doesn't have, as the text writes them.
std::vector<std::string> fact_words_missing_from(std::string_view text,
                                                 std::string_view lowered_brief);

// The saved preset that a scene id "saved:" + name names (ASCII case aside).
std::optional<presets::SavedPreset> find_saved_preset(
    std::string_view id, const std::vector<presets::SavedPreset>& saved);
std::optional<presets::SavedPreset> find_saved_preset(std::string_view id);

}  // namespace qm_mcp::choose::scenes
