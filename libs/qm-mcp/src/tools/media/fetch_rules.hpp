// Judging web addresses before anything is downloaded: pure functions over the address text,
// with no network access.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm_mcp::fetch {

// Whether the host of an "https://" address is this computer, the local network or not a
// public name; such addresses are never fetched.
bool is_local_address(std::string_view address);

// The host part of an "https://" address as typed (brackets off, nothing decoded) and its port
// text (empty for the default).
struct AddressHost {
  std::string host;
  bool bracketed = false;
  std::string port;
};
AddressHost address_host(std::string_view address);

// Whether an IPv4 or IPv6 address in text form is this computer or the local network.
bool is_refused_ip(std::string_view literal);

// "gif", "mp4" or "webp" from the file name's extension; none for anything else.
std::optional<std::string> link_kind(std::string_view address);

// An https link to a GIF, MP4 or WebP file that may be fetched, judged on the text as typed.
bool is_media_link(std::string_view text);

}  // namespace qm_mcp::fetch
