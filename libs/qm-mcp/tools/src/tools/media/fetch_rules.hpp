// Judging web addresses before anything is downloaded: pure functions over the address text,
// with no network access.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/mcp/tools/media/address_rules.hpp"

namespace qm_mcp::fetch {

// The host part of an "https://" address as typed (brackets off, nothing decoded) and its port
// text (empty for the default).
struct AddressHost {
  std::string host;
  bool bracketed = false;
  std::string port;
};
AddressHost address_host(std::string_view address);

// "gif", "mp4" or "webp" from the file name's extension; none for anything else.
std::optional<std::string> link_kind(std::string_view address);

// An https link to a GIF, MP4 or WebP file that may be fetched, judged on the text as typed.
bool is_media_link(std::string_view text);

}  // namespace qm_mcp::fetch
