// Replacing one text throughout a JSON value.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_core::commands::clip {

// Strings equal to `from`, at the top or inside arrays (at any depth), become `to`; objects and
// what they hold are left as they are.
void json_replace_text(nlohmann::json& value, std::string_view from, std::string_view to);

}  // namespace qm_core::commands::clip
