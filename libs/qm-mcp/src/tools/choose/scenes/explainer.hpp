// Explainer plans: one icon-step scene per step, the steps numbered, and a recap that lists
// them again.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace qm_mcp::choose::scenes {

// The scene list with icon steps expanded and numbered and, for an explainer, its recap.
nlohmann::json expand_explainer_steps(nlohmann::json scenes, bool explainer);

// Whether scene i and scene i + 1 are both icon steps.
bool icon_steps_adjacent(const nlohmann::json& scenes, std::size_t count, std::size_t i);

}  // namespace qm_mcp::choose::scenes
