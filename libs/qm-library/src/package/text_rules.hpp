// Text rules for package folder names.
#pragma once

#include <string>
#include <string_view>

namespace qm_library::package {

// `s` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view s);

// The first `n` characters (code points) of UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t n);

// A name usable as a file name on any common system: characters such names refuse become "-",
// surrounding space and leading or trailing dots go, and reserved device names get "_" first.
std::string safe_file_name(std::string_view name);

}  // namespace qm_library::package
