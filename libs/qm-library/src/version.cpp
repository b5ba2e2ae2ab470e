/*
 * Returns the library's name as a view of a string literal.
 */
#include "qm/library/version.hpp"

namespace qm_library {

std::string_view library_name() noexcept { return "qm-library"; }

}  // namespace qm_library
