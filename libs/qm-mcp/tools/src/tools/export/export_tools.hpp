// Arms and catalogue entries of the tools that write the open project to video files:
// `export_video` (one file) and `export_variants` (the whole video once per shape), and of
// `captions_export`, which writes the captions as a subtitle file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/export_request.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::export_tools {

// The checked request of an `export_video` call, or the refusal text; nothing is written.
std::expected<ToolExportRequest, std::string> read_export_request(const nlohmann::json& args);

Answer export_video(ToolHost& host, const nlohmann::json& args);
Answer export_variants(ToolHost& host, const nlohmann::json& args);
Answer captions_export(ToolHost& host, const nlohmann::json& args);

nlohmann::json export_video_entry();
nlohmann::json export_variants_entry();
nlohmann::json captions_export_entry();

}  // namespace qm_mcp::export_tools
