/*
 * Gives the library's name as a view of a string literal.
 */
#include "qm/engine/version.hpp"

namespace qm_engine {

std::string_view library_name() noexcept { return "qm-engine"; }

}  // namespace qm_engine
