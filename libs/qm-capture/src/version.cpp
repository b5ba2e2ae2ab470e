/*
 * Gives the library's name as a view of a string literal, valid for the whole run.
 */
#include "qm/capture/version.hpp"

namespace qm_capture {

std::string_view library_name() noexcept { return "qm-capture"; }

}  // namespace qm_capture
