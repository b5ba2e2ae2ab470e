// rive_inspect: what a Rive character file offers (artboards, animations, state machines and
// the inputs a rive-player layer may drive), read from a local path or an https link. It edits
// nothing and needs no open project.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::rive {

// Downloads an https address and answers the saved file's path, or the download's own text.
using LinkDownload = std::function<std::expected<std::string, std::string>(std::string_view)>;

// The module's tool definitions for the tool list.
nlohmann::json definitions();

// Answers rive_inspect and nothing else (none for any other name). Links go to `download`;
// without one a link is refused.
std::optional<Answer> call(std::string_view name, const nlohmann::json& args,
                           const LinkDownload& download);

}  // namespace qm_mcp::rive
