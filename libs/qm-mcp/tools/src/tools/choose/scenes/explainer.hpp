// Explainer plans: one icon-step scene per step, the steps numbered, and a recap that lists
// them again.
#pragma once

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

namespace qm_mcp::choose::scenes {

// The scene list with icon steps expanded and numbered and, for an explainer, its recap.
nlohmann::json expand_explainer_steps(nlohmann::json scenes, bool explainer);

// Whether scene i and scene i + 1 are both icon steps.
bool icon_steps_joined(const nlohmann::json& scenes, std::size_t count, std::size_t i);

// The first cut index from `cursor` on, below `end`, that doesn't split a run of icon steps; the
// cursor moves past every index looked at. None when it runs out.
std::optional<std::size_t> next_separable_cut(const nlohmann::json& scenes, std::size_t& cursor,
                                              std::size_t end);

}  // namespace qm_mcp::choose::scenes
