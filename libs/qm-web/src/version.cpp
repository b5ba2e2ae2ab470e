/*
 * Returns the library's name as a view of a static literal.
 */
#include "qm/web/version.hpp"

namespace qm_web {

std::string_view library_name() noexcept { return "qm-web"; }

}  // namespace qm_web
