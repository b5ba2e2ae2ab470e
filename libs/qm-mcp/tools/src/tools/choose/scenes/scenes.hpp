// Building a run of scenes on the timeline from an agent's scene list.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/aspect.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::choose::scenes {

// The scenes_build tool: its definition for agents and its run.
nlohmann::json scenes_build_definition();
Answer scenes_build(ToolHost& host, const nlohmann::json& args);

// The check scenes_build makes of an explainer's plan, without building: the plan as it would
// be built (icon steps expanded), its fix items, and each of its scenes' own length in seconds.
struct PlanCheck {
  nlohmann::json scenes;
  nlohmann::json fixes;
  std::vector<double> seconds;
};
PlanCheck check_explainer_plan(nlohmann::json scenes, std::string_view brief,
                               const qm_core::model::project::Aspect& aspect);

// One {"color", "pos"} per colour, the positions i ÷ max(n − 1, 1) in 32-bit floats: 0 to 1, a
// single colour at 0.
nlohmann::json gradient_stops(std::span<const std::string> colours);

// The storyboard of a scene list, one row per scene: "scene" (its role, else its id),
// "seconds" (its length times the scale, to one decimal), "says" (its fill's words joined by
// " · "), "shot" (the catalogue item's name, else the id), "preset" (the id), "fill" (as given)
// and "fields" (the fill's texts an agent may change: not "lines", none starting with "_").
nlohmann::json storyboard_rows(const nlohmann::json& scenes, std::span<const double> seconds,
                               double scale);

// One fix item per extra the build left out because it would have hidden its scene's words.
std::vector<nlohmann::json> extra_removed_fixes(std::span<const std::string> names);

}  // namespace qm_mcp::choose::scenes
