// The font, icon and emoji tools: searching the web font catalogue and installing a family,
// the script font packs, the built-in icons and the built-in emoji. None needs an open project
// except `fonts_packs`, which reports what the open project still needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/emoji.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/fonts/catalogue.hpp"
#include "tools/fonts/script_packs.hpp"

namespace qm_mcp::fonts {

// fonts_search, fonts_install, fonts_packs, icons_search and emoji_search, in that order.
nlohmann::json definitions();

// The work of fonts_packs: the JSON answer, with or without a project.
std::expected<nlohmann::json, std::string> packs_tool(const nlohmann::json& args,
                                                      const Project* project);
// The answer of one of the five tools (fonts_packs with a copy of the host's open project, when
// it has one); none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// The export's font check on a copy of the open project (`system_fonts` read from the
// arguments); passes without an open project. The refusal text, or none.
std::optional<std::string> export_font_refusal(ToolHost& host, const nlohmann::json& args);

// Rows of the answers, keys in byte order.
nlohmann::json font_match_rows(const std::vector<CatalogueFamily>& families,
                               const std::vector<std::string>& installed);
// Entries of the built-in emoji catalogue (found by its search).
nlohmann::json emoji_rows(const std::vector<const qm_core::catalog::EmojiEntry*>& found);
nlohmann::json pack_rows(const std::vector<InstalledPack>& packs);
nlohmann::json needed_pack_rows(const std::vector<PackNeed>& needs);

}  // namespace qm_mcp::fonts
