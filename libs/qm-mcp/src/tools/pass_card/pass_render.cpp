#include "tools/pass_card/pass_tools.hpp"

namespace qm_mcp::kiv_pass {

Answer render_tool(const nlohmann::json&, const Places&) {
  return std::unexpected(std::string("format must be square, wide or story"));
}

}  // namespace qm_mcp::kiv_pass
