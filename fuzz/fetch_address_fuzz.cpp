// The download rule's verdict on an address against the URL parser of the library the `curl`
// program connects with: whenever curl would reach this computer or the local network (a
// loopback, private or mapped address, any zone, a "localhost" name), the rule must have said
// so. The rule may refuse more than curl reaches; it may never let through less.
#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "tools/media/fetch_rules.hpp"

namespace fetch = qm_mcp::fetch;

namespace {

std::string part(CURLU* url, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// What curl connects to, judged on the host as curl reads it.
bool curl_reaches_local(const std::string& host, const std::string& zone) {
  if (!zone.empty()) return true;
  std::string h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (const auto pct = h.find('%'); pct != std::string::npos) return true;
  std::string lower;
  for (const char c : h) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  while (!lower.empty() && lower.back() == '.') lower.pop_back();
  if (lower == "localhost" || lower.ends_with(".localhost")) return true;
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, lower.c_str(), bytes) == 1 ||
      ::inet_pton(AF_INET6, lower.c_str(), bytes) == 1)
    return fetch::is_refused_ip(lower);
  // The other numeric spellings curl's resolver takes (one number, hexadecimal, short forms).
  in_addr v4{};
  if (::inet_aton(lower.c_str(), &v4) == 1) {
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &v4, text, sizeof text);
    return fetch::is_refused_ip(text);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address = "https://" + std::string(qm_fuzz::as_text(data, size));
  if (address.find('\0') != std::string::npos) return 0;
  CURLU* url = curl_url();
  if (!url) qm_fuzz::fail("curl_url");
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
    const std::string host = part(url, CURLUPART_HOST, CURLU_URLDECODE);
    const std::string zone = part(url, CURLUPART_ZONEID, 0);
    if (curl_reaches_local(host, zone) && !fetch::is_local_address(address))
      qm_fuzz::fail("judged public, but curl reaches this computer or the local network",
                    address + "\ncurl's host: " + host + " zone: " + zone);
  }
  curl_url_cleanup(url);
  return 0;
}
