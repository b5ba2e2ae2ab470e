// Names of picture files.
#pragma once

#include <string>
#include <string_view>

namespace qm_engine::sprite {

// Whether the file name ends in "." and `ext` (lower case), ASCII case aside.
bool has_extension(const std::string& path, std::string_view ext);

}  // namespace qm_engine::sprite
