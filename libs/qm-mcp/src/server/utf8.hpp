// Bytes that reach the protocol or the agent link must be UTF-8; these check and repair them.
#pragma once

#include <string>
#include <string_view>

namespace qm_mcp::server {

bool is_valid_utf8(std::string_view bytes);

// Each maximal ill-formed subsequence becomes one U+FFFD, as decoders of the Unicode standard do.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace qm_mcp::server
