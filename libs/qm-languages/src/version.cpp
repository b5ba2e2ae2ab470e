/*
 * Hands out the library's name as a view of a string literal, which stays valid for the whole run.
 */
#include "qm/languages/version.hpp"

namespace qm_languages {

std::string_view library_name() noexcept { return "qm-languages"; }

}  // namespace qm_languages
