// The checks of a clip_modify call before it runs: a "content" object meant as a restyle, a
// move of one layer of an auto-laid-out group, and geometry that keyframes or a layout will put
// back. They read the project only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::design_fix {

// The "type" of each named clip's content as the project writes it, in the ids' order; none
// when an id names no clip, or its clip has no content or no such type.
std::optional<std::vector<std::string>> clip_content_kinds(
    std::span<const std::string> ids, const qm_core::model::project::Project& project);

// The arguments with "content" turned into "style", when every named clip has content of that
// kind (and of the object's "type", when it names one); none otherwise.
std::optional<nlohmann::json> content_as_style(const qm_core::model::project::Project& project,
                                               const nlohmann::json& args);

struct NotAMove {};
struct GroupRefusal {
  std::string text;
};
// Not applicable, arguments for clips_nudge that move the whole group, or a refusal.
using GroupMove = std::variant<NotAMove, nlohmann::json, GroupRefusal>;
GroupMove group_move(const qm_core::model::project::Project& project, const nlohmann::json& args);

// Why x, y, width or height may not stick, per clip in timeline order.
std::vector<std::string> geometry_warnings(const qm_core::model::project::Project& project,
                                           const nlohmann::json& args);

}  // namespace qm_mcp::design_fix
