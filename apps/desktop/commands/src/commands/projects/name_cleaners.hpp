// Names turned into file and folder names, character by character (UTF-8 in and out; a broken
// byte counts as one character that is neither a letter nor a digit).
#pragma once

#include <string>
#include <string_view>

namespace qm_desktop::commands {

// Letters and digits of any script, space, "-", "_", "(" and ")" stay; every other character
// becomes "-".
std::string clean_name_keep_punctuation(std::string_view name);
// ASCII letters and digits stay; every other character, letters of other scripts included,
// becomes "-".
std::string clean_name_ascii(std::string_view name);

}  // namespace qm_desktop::commands
