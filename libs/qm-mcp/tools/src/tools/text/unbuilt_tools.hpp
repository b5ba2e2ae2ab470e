// Error texts from the core point agents at tools that prepare what an edit needs (a LUT's
// import, a cut-out). Where this build offers no such tool, the pointer is replaced by a plain
// statement, so a text never sends an agent to a tool it can't call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qm_mcp::text {

// The text with every pointer to a tool that `offered` rejects replaced.
std::string without_unoffered_tools(std::string text,
                                    const std::function<bool(std::string_view)>& offered);

// Whether the catalogue has a tool of this name (read once per process).
bool catalogue_offers(std::string_view name);

}  // namespace qm_mcp::text
