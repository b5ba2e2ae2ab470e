// Which web addresses are this computer or the local network: the one home of these rules for
// every download a person or a page names (the tool server's fetches, the window's brand import
// and link downloads). `http::send` applies them to requests of `Reach::public_only`.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm_ai::http {

// The host part of an absolute address as typed (brackets off, nothing decoded) and its port
// text (empty for the default).
struct AddressHost {
  std::string host;
  bool bracketed = false;
  std::string port;
};
AddressHost address_host(std::string_view address);

// Whether the host of an "https://" address is this computer, the local network or not a
// public name; such addresses are never fetched.
bool is_local_address(std::string_view address);

// Whether an IPv4 or IPv6 address in text form is this computer or the local network.
bool is_refused_ip(std::string_view literal);

// Every address the host has now, as text; "couldn't find the server …" when it has none.
std::expected<std::vector<std::string>, std::string> host_addresses(const std::string& host);

// Where a connection to the host goes: its first address, or a test server's (see below).
std::string reached_address(const std::string& host, const std::string& first_address);

// Where a connection to a host that a person or a page named may go (the host as a URL parser
// gives it, IPv6 without brackets): the host judged as named, looked up once and every address
// it has judged, then the address to connect to, so a name can't answer a public address to
// this check and a local one to a second lookup. Refused: this computer or the local network;
// otherwise the lookup's own text.
struct HostRefusal {
  bool local = false;
  std::string message;
};
std::expected<std::string, HostRefusal> public_host_address(const std::string& host);

namespace testing {
// Test servers on this computer stand in for public ones: each name is looked up as `judged`
// and connected to at `reached`. Only test programs call this.
void serve_names(const std::vector<std::string>& names, const std::string& judged,
                 const std::string& reached);
void clear_served_names();
}  // namespace testing

}  // namespace qm_ai::http
