/*
 * Gives the library's fixed name as a view of a string literal.
 */
#include "qm/ai/version.hpp"

namespace qm_ai {

std::string_view library_name() noexcept { return "qm-ai"; }

}  // namespace qm_ai
