// The fetch rules on web addresses that other programs share with the tool server: which hosts
// and resolved addresses are this computer or the local network and are never fetched.
#pragma once

#include <string_view>

namespace qm_mcp::fetch {

// Whether the host of an "https://" address is this computer, the local network or not a
// public name; such addresses are never fetched.
bool is_local_address(std::string_view address);

// Whether an IPv4 or IPv6 address in text form is this computer or the local network.
bool is_refused_ip(std::string_view literal);

}  // namespace qm_mcp::fetch
