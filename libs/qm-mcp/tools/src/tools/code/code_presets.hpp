// The code-layer preset catalogue as agents read it: code_presets lists the built-in animated
// pages that clip_add_code places. It edits nothing.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/code_catalog.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::code {

nlohmann::json definitions();
// The answer for these presets: those of the group the arguments name, all when they name none.
nlohmann::json presets_answer(std::span<const qm_core::catalog::CodePreset> presets,
                              const nlohmann::json& args);
// The answer of code_presets over the built-in catalogue; none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

}  // namespace qm_mcp::code
