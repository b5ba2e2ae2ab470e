// The person's brand kits as the tools see them: the kits folder read afresh on every call,
// finding a kit by name, the open project's own kit, and the two tools that bring a piece of
// that kit into the project as one undo step: its LUT (`brand_lut_apply`) and its animated
// character (`brand_character_add`).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/model/project/brand.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::brand_kits {

// Every "brand.json" of the folder's direct sub-folders that reads as a kit, sorted by the
// lower-cased name (stable). A folder that can't be listed, and files that don't read, give
// fewer kits; never fails.
std::vector<qm_core::model::brand::Brand> load_kits(const std::filesystem::path& folder);

// The first kit whose name equals `name` with only the ASCII capitals folded.
const qm_core::model::brand::Brand* find_kit(const std::vector<qm_core::model::brand::Brand>& kits,
                                             std::string_view name);

// The open project's kit as the kits folder holds it, or why there is none.
std::expected<qm_core::model::brand::Brand, std::string> project_kit(ToolHost& host);

Answer brand_lut_apply(ToolHost& host, const nlohmann::json& args);
Answer brand_character_add(ToolHost& host, const nlohmann::json& args);
// The `clip_add_code` command that plays the character file (a "file://" address) from the
// call's `start`.
nlohmann::json character_command(const nlohmann::json& args, const std::string& file);

// The module's own names only; none for every other tool.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// The entries of this build's brand tools, in their catalogue order.
nlohmann::json definitions();

}  // namespace qm_mcp::brand_kits
