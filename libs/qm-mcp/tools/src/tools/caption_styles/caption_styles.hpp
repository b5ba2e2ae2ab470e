// The caption style module: its three tools over the saved styles (`caption_styles`,
// `caption_style_save`, `caption_style_delete`), and the steps that put the person's starred
// style and a saved style named by "saved" into the caption tools' arguments before they run.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::caption_styles {

// The module's tool entries, in catalogue order.
nlohmann::json definitions();
// The answer of one of the module's tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// For the three caption tools: their schema's "saved" and "ignore_brand" properties, the two
// arguments these steps read before the tool sees them. Other schemas are left as they are.
void add_style_arguments(std::string_view tool, nlohmann::json& schema);

// The starred ids of the open project's brand kit; empty without a project or a kit.
std::vector<std::string> brand_kit_stars(ToolHost& host);

// For caption_add, captions_restyle and captions_generate: drops "ignore_brand" and, unless it
// was true, lets the first starred id that names a style set "saved" or "style".
nlohmann::json apply_starred_style(std::string_view tool, nlohmann::json args,
                                   std::span<const std::string> starred);
// For the same tools: a "saved" name replaced by that style's settings, the call's own
// arguments winning. None when nothing changes; the reason when no style has that name.
std::expected<std::optional<nlohmann::json>, std::string> expand_saved_style(
    std::string_view tool, const nlohmann::json& args);
// The first id naming a saved style ("saved-caption:NAME" or "caption:NAME"), as written there.
std::optional<std::string> saved_style_in_tags(std::span<const std::string> ids);

// Both steps as one call of a tool runs them: the starred ids are the brand kit's when the open
// project has a kit, else the person's own. None when the arguments stay as given.
std::expected<std::optional<nlohmann::json>, std::string> prepare_arguments(
    ToolHost& host, std::string_view tool, const nlohmann::json& args);

}  // namespace qm_mcp::caption_styles
