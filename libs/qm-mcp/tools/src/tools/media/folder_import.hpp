// `media_import_folder`: every supported video, audio and picture file of a folder imported into
// the open project as one undo step, its sub-folders kept as Media panel folders.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "qm/core/actions/media_import_folder.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::media_tools {

// New files probed and imported by one call; the rest are counted and left for the next call.
inline constexpr std::size_t folder_import_limit = 300;

// The import itself: its answer object, or the error text of the call.
Answer import_folder(ToolHost& host,
                     const qm_core::actions::media_import_folder::MediaImportFolder& request);

Answer media_import_folder(ToolHost& host, const nlohmann::json& args);
nlohmann::json media_import_folder_entry();

}  // namespace qm_mcp::media_tools
