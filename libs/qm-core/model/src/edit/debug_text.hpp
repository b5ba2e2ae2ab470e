// Shared by the log forms of the edit errors.
#pragma once

#include <string>
#include <string_view>

namespace qm_core::edit::detail {

// `s` in double quotes, with quotes, backslashes and control characters escaped.
void append_quoted(std::string& out, std::string_view s);

}  // namespace qm_core::edit::detail
