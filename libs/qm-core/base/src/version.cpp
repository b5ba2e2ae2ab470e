/*
 * Gives the library's name and its version, fixed at compile time.
 */
#include "qm/core/version.hpp"

#ifndef QM_VERSION
#error "QM_VERSION must come from the build"
#endif

namespace qm_core {

std::string_view library_name() noexcept { return "qm-core"; }

std::string_view version() noexcept { return QM_VERSION; }

}  // namespace qm_core
