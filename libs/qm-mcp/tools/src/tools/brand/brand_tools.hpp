// The person's brand kits as the tools see them: the kits folder read afresh on every call,
// finding a kit by name, the open project's own kit, listing, saving and making kits from a web
// site, the person's favourites, and the two tools that bring a piece of the project's kit into
// the project as one undo step: its LUT (`brand_lut_apply`) and its animated character
// (`brand_character_add`).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/model/project/brand.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::brand_kits {

// The "brand.json" of each entry of an open listing of the kits folder that reads as a kit, in
// the listing's order; entries without one, or whose file doesn't read, are skipped.
std::vector<qm_core::model::brand::Brand> read_kits(std::filesystem::directory_iterator listing);

// The kits of the folder (read_kits), sorted by the lower-cased name (stable). A folder that
// can't be listed gives none; never fails.
std::vector<qm_core::model::brand::Brand> list_kits(const std::filesystem::path& folder);

// Whether two kit names are the same with only the ASCII capitals folded.
bool same_name(std::string_view a, std::string_view b);

// The first kit whose name equals `name` with only the ASCII capitals folded.
const qm_core::model::brand::Brand* find_brand_kit(
    const std::vector<qm_core::model::brand::Brand>& kits, std::string_view name);

// The open project's kit as the kits folder holds it, or why there is none.
std::expected<qm_core::model::brand::Brand, std::string> project_kit(ToolHost& host);

// Fails with the taken-name message when a kit of the folder has `name` (ASCII case folded).
std::expected<void, std::string> check_name_free(const std::filesystem::path& folder,
                                                 std::string_view name);

// One {"brand", "matches_project"} row per kit whose lower-cased name is the filter (every kit
// without one); `project_brand` is the open project's brand name, lower-cased.
nlohmann::json brand_kit_rows(const std::vector<qm_core::model::brand::Brand>& kits,
                              const std::optional<std::string>& filter,
                              const std::optional<std::string>& project_brand);

// The names among `keys`, in their order, that the value has no member for (null counts as a
// member); a value that isn't an object lacks them all.
std::vector<std::string> missing_colour_keys(const nlohmann::json& value,
                                             std::span<const std::string_view> keys);

// Fails with "a new kit needs " and the missing names of primary, accent, background and text
// (joined with ", ") when the kit's record lacks them; a null member counts as there.
std::expected<void, std::string> check_colours(const nlohmann::json& record);

// The usable favourites of the open project's own brand record; empty without one.
std::vector<std::string> string_list_from_value(ToolHost& host);

Answer brand_kits_list(ToolHost& host, const nlohmann::json& args);
Answer brand_kit_save(ToolHost& host, const nlohmann::json& args);
Answer brand_kit_from_website(ToolHost& host, const nlohmann::json& args);
Answer favourites(ToolHost& host);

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
