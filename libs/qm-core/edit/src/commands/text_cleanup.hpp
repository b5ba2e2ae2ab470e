// Cleaning texts that people give to edits: white space off both ends, and the first n
// characters (Unicode scalar values, not bytes) of a UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm_core::commands::text {

// Unicode white space (ASCII spaces and tabs, no-break spaces, the ideographic space, line and
// paragraph separators ...) removed from both ends.
std::string_view trim_space(std::string_view text);

// The first `count` characters; a text with fewer is returned whole. A byte that starts no
// valid sequence counts as one character.
std::string first_chars(std::string_view text, std::size_t count);

// A name a person gives (a lane's, a group's): trimmed and cut to 60 characters; empty when
// nothing is left.
std::string clean_name(std::string_view text);

}  // namespace qm_core::commands::text
