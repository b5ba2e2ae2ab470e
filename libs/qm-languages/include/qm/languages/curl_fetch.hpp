// Downloads of the signed catalogues through the `curl` program, under fixed protocol, redirect,
// time and size limits. No shell is involved: the arguments go to curl as they are.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm_languages {

// "curl" and its fixed arguments, ending with "--max-filesize" and `limit`; the caller appends
// further arguments and the URL last. Only an address beginning "https://" is held to https;
// a redirect may only ever lead to https.
std::vector<std::string> curl_command(std::string_view url, std::uint64_t limit);

// The response body of `url`, at most `limit` bytes ("too large" past it), or the error text:
// the system's description when curl can't be started, curl's own trimmed standard error when it
// fails.
std::expected<std::string, std::string> curl_fetch(std::string_view url, std::uint64_t limit);

}  // namespace qm_languages
