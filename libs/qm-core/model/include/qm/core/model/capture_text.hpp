// The checks of what a person or an agent types into a capture script: a web page's address
// and a saved login's name.
#pragma once

#include <string_view>

namespace qm_core::model {

// An "http://" or "https://" address (the scheme in any case) of at least 8 bytes once
// trimmed, at most 2048 bytes as given, with no white space anywhere in it (so neither before
// nor after it).
bool is_web_address(std::string_view text);

// A login name: 1 to 64 bytes once trimmed, each character a letter or digit of any script, a
// space, ".", "-" or "_".
bool login_name_ok(std::string_view text);

}  // namespace qm_core::model
