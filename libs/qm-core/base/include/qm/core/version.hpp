#pragma once

#include <string_view>

namespace qm_core {

// "qm-core"; every library has one of these, handy in diagnostics.
std::string_view library_name() noexcept;

// Product version, "MAJOR.MINOR.PATCH", taken from the top-level project().
std::string_view version() noexcept;

}  // namespace qm_core
