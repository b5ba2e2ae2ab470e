// Absolute URLs of the forms the AI clients take (http and https with an authority), read
// closely enough to check a typed base URL and serialise it in its standard form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm_ai::net {

struct Url {
  std::string scheme;  // lower case
  std::string user;
  std::string password;
  bool has_user_info = false;
  std::string host;    // lower case; an IPv6 host without brackets
  bool ipv6 = false;
  std::optional<unsigned> port;  // none when absent or the scheme's default
  std::string path;    // "/" at least
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string host_text() const { return ipv6 ? "[" + host + "]" : host; }
  std::string serialise() const;
};

std::optional<Url> parse_url(std::string_view text);

}  // namespace qm_ai::net
