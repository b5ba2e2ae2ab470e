// Bringing outside files into a project: `media_proxy_remake` (the desktop application makes a
// video's preview proxy again) and `lut_import` (a .cube file checked and stored with the open
// project).
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::media_tools {

struct MediaProxyRemake {
  std::vector<qm_core::MediaId> media_ids;
  bool operator==(const MediaProxyRemake&) const = default;
};
const qm_core::rec::RecordDesc& describe(const MediaProxyRemake*);

Answer media_proxy_remake(ToolHost& host, const nlohmann::json& args);
Answer lut_import(ToolHost& host, const nlohmann::json& args);

nlohmann::json media_proxy_remake_entry();
nlohmann::json lut_import_entry();

}  // namespace qm_mcp::media_tools
