#pragma once

#include <string_view>

namespace qm_ai {

// "qm-ai"; every library has one of these, handy in diagnostics.
std::string_view library_name() noexcept;

}  // namespace qm_ai
