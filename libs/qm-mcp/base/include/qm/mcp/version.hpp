#pragma once

#include <string_view>

namespace qm_mcp {

// "qm-mcp"; every library has one of these, handy in diagnostics.
std::string_view library_name() noexcept;

}  // namespace qm_mcp
