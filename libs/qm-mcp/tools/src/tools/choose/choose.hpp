// The choose module: building a video from catalogue scenes. `presets_choose` offers ranked
// catalogue items for one scene job, `scenes_build` lays the scenes out, `captions_auto` and
// `music_auto` finish the video with captions and a fitting track.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::choose {

// The module's four tool entries, in list order.
nlohmann::json definitions();
// The answer of one of the four tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

Answer presets_choose(ToolHost& host, const nlohmann::json& args);
Answer captions_auto(ToolHost& host, const nlohmann::json& args);
Answer music_auto(ToolHost& host, const nlohmann::json& args);

// The answer object of presets_choose on the open project (reads only).
nlohmann::json preset_choice_report(const qm_core::model::project::Project& project,
                                    const nlohmann::json& favourites, const nlohmann::json& args,
                                    std::string_view role, std::string_view query,
                                    std::size_t count, bool safe);

// The ending items of the role "cta" for a goal, best first; the "saas" list for any goal the
// table lacks.
std::vector<std::string> cta_catalogue(std::string_view goal);

}  // namespace qm_mcp::choose
