/*
 * Gives the library's name as text with static lifetime.
 */
#include "qm/mcp/version.hpp"

namespace qm_mcp {

std::string_view library_name() noexcept { return "qm-mcp"; }

}  // namespace qm_mcp
