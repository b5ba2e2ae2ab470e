// `stock_search` and `stock_add`: free stock photos and videos from Pexels with the person's own
// key; a found item downloaded once into the program's "Stock" folder with its author's credit
// and placed on the timeline as one undo step "Add stock".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::generate {

Answer stock_search(ToolHost& host, const nlohmann::json& args);
Answer stock_add(ToolHost& host, const nlohmann::json& args);
nlohmann::json stock_search_entry();
nlohmann::json stock_add_entry();

}  // namespace qm_mcp::generate
