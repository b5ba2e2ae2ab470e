// Spelling conversions between the names of the JSON forms and display or type names.
#pragma once

#include <string>
#include <string_view>

namespace qm_core::text {

// "rotate_x" -> "RotateX": each word after an underscore starts with a capital.
std::string upper_camel(std::string_view snake);

}  // namespace qm_core::text
