/*
 * Decides whether a web address leads to a public server or to this computer or the local network.
 * public_host_address is the full path: it judges the host as written, resolves it, judges each
 * address found, and returns one to connect to. is_local_address does the first step alone,
 * without a lookup, by reducing the host to one plain spelling before testing it. Tests can
 * register names that bypass the resolver; that table is shared by all threads under a lock.
 */
#include "qm/ai/address_rules.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qm_ai::http {

namespace {

// Changes ASCII letters only and leaves the other bytes alone, so UTF-8 text stays intact for
// folded_host.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The two addresses of a registered name: host_addresses returns the judged one for checking, and
// reached_address then gives the other for connecting. They may differ, so a name can pass as
// public and still reach a test server.
struct ServedName {
  std::string judged;
  std::string reached;
};
// Guards the table below, whose keys are in lower case. served_as hands out a copy, so the lock
// isn't held while the result is used.
std::mutex served_lock;
std::map<std::string, ServedName> served;

std::optional<ServedName> served_as(const std::string& host) {
  std::lock_guard hold(served_lock);
  if (auto it = served.find(lower(host)); it != served.end()) return it->second;
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes undone: the download program reads an escaped host as the name it spells.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present; an incomplete or wrong escape is kept as it stands. Decoding
    // runs once, so "%2561" becomes "%61", and the percent sign left over makes is_local_address
    // refuse the host.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Compatibility forms folded the way international names are resolved: full-width letters and
// digits read as their plain forms, and the ideographic full stops as dots.
std::string folded_host(std::string_view host) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCCasefoldInstance(status);
  std::string out = lower(host);
  // If ICU can't supply or apply the normalizer, the host stays merely lower-cased.
  if (U_SUCCESS(status) && nfkc) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(out);
    icu::UnicodeString folded = nfkc->normalize(source, status);
    if (U_SUCCESS(status)) {
      // Normalization keeps this full stop as it is, so it has to be turned into a dot by hand
      // before the host can be read as four numbers.
      folded.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x3002)), ".");
      folded.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0xFF61)), ".");
      out.clear();
      folded.toUTF8String(out);
    }
  }
  return out;
}

// Four decimal numbers 0 to 255 without leading zeros, separated by dots.
std::optional<std::array<int, 4>> ipv4(std::string_view host) {
  std::array<int, 4> parts{};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= host.size() || host[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t begin = at;
    int value = 0;
    // At most three digits are read, so the value can't overflow. A fourth digit then fails the
    // test for a dot or for the end of the text.
    while (at < host.size() && host[at] >= '0' && host[at] <= '9' && at - begin < 3) {
      value = value * 10 + (host[at] - '0');
      ++at;
    }
    const std::size_t digits = at - begin;
    // "010" is refused because some programs read a leading zero as octal, making it 8.
    // is_local_address then catches such a host as number-like.
    if (digits == 0 || value > 255 || (digits > 1 && host[begin] == '0')) return std::nullopt;
    parts[static_cast<std::size_t>(i)] = value;
  }
  if (at != host.size()) return std::nullopt;
  return parts;
}

bool ipv4_refused(const std::array<int, 4>& p) {
  const int a = p[0];
  const int b = p[1];
  if (a == 0 || a == 10 || a == 127) return true;
  if (a == 172 && b >= 16 && b <= 31) return true;
  if (a == 192 && b == 168) return true;
  if (a == 169 && b == 254) return true;
  if (a == 100 && b >= 64 && b <= 127) return true;
  if (p == std::array<int, 4>{255, 255, 255, 255}) return true;
  return false;
}

bool ipv6_refused(const std::array<std::uint8_t, 16>& b) {
  // ::/96 holds :: and ::1 and the old IPv4-compatible form (::a.b.c.d, "::7f00:1"), which no
  // public host uses and some stacks still route to the IPv4 address.
  bool compatible = true;
  for (std::size_t i = 0; i < 12; ++i) compatible = compatible && b[i] == 0;
  if (compatible) return true;
  // The mask ignores the lowest bit, so a first byte of fc or fd matches.
  if ((b[0] & 0xfe) == 0xfc) return true;                    // fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;    // fe80::/10
  // An IPv4 address written in its IPv6 form (::ffff:a.b.c.d) reaches that IPv4 address.
  bool mapped = b[10] == 0xff && b[11] == 0xff;
  for (std::size_t i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
  if (mapped) return ipv4_refused({b[12], b[13], b[14], b[15]});
  return false;
}

std::optional<std::array<std::uint8_t, 16>> ipv6(const std::string& host) {
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET6, host.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

// Catches number spellings that ipv4 doesn't accept but other programs may, such as "0x7f.1" or
// "0177.0.0.1". It knows lower case only, so the host must be folded first.
bool all_number_like(std::string_view host) {
  for (const char c : host) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '.' || c == 'x';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

AddressHost address_host(std::string_view address) {
  const std::string_view rest = address.size() >= 8 ? address.substr(8) : std::string_view{};
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the user part, so in "a@b@c" the host is "c".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  AddressHost out;
  std::string_view after;
  if (authority.starts_with('[')) {
    const std::string_view inner = authority.substr(1);
    const std::size_t close = inner.find(']');
    // Without a closing bracket the rest of the authority becomes the host.
    out.host = std::string(inner.substr(0, close));
    out.bracketed = true;
    if (close != std::string_view::npos) after = inner.substr(close + 1);
  } else {
    const std::size_t colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) after = authority.substr(colon);
  }
  if (after.starts_with(':') && after.size() > 1) out.port = std::string(after.substr(1));
  return out;
}

// Expects an address in number form. A name gives false, which doesn't mean that the name is
// public.
bool is_refused_ip(std::string_view literal) {
  if (auto v4 = ipv4(literal)) return ipv4_refused(*v4);
  if (auto v6 = ipv6(std::string(literal))) return ipv6_refused(*v6);
  return false;
}

bool is_local_address(std::string_view address) {
  const AddressHost parts = address_host(address);
  // A zone ("fe80::1%eth0") only ever picks the interface of a link-local address, and the
  // connecting library reads "%25", "%ee" and the bare name alike: any zone is refused before
  // anything is decoded.
  if (parts.bracketed && parts.host.find('%') != std::string::npos) return true;
  // Escapes are undone before folding, because they can spell the bytes of a full-width letter
  // that only folding turns into a plain one.
  std::string host = percent_decoded(parts.host);
  host = folded_host(host);
  // "localhost." is the same host as "localhost".
  while (host.ends_with('.')) host.pop_back();

  if (host.empty() || host == "localhost" || host.ends_with(".localhost") ||
      host.ends_with(".local") || host.ends_with(".internal"))
    return true;
  // A name of one label is resolved by the local network's own rules. This also refuses an IPv4
  // address written as one number, such as "2130706433".
  if (host.find_first_of(".:") == std::string::npos) return true;
  if (auto v4 = ipv4(host)) return ipv4_refused(*v4);
  // An unbracketed host can get here with colons through escapes: "%3a%3a1" decodes to "::1".
  if (auto v6 = ipv6(host)) return ipv6_refused(*v6);
  // Anything else that decodes to an address form or leaves the name's characters is not a name
  // a public server has.
  if (parts.bracketed) return true;
  return all_number_like(host) || host.find_first_of("%[]\\ ") != std::string::npos;
}

// Returns at least one address in text form or an error, never an empty list; public_host_address
// relies on that when it takes the first.
std::expected<std::vector<std::string>, std::string> host_addresses(const std::string& host) {
  if (auto s = served_as(host)) return std::vector<std::string>{s->judged};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps the resolver from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); code != 0)
    return std::unexpected(
        fmt::format("couldn't find the server {} ({})", host, ::gai_strerror(code)));
  std::vector<std::string> out;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    if (a->ai_family == AF_INET)
      bytes = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    if (a->ai_family == AF_INET6)
      bytes = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    // The pointer stays null for any family other than IPv4 and IPv6, and such an entry is
    // skipped.
    if (bytes && ::inet_ntop(a->ai_family, bytes, text, sizeof text)) out.emplace_back(text);
  }
  ::freeaddrinfo(found);
  if (out.empty()) return std::unexpected(fmt::format("couldn't find the server {}", host));
  return out;
}

std::string reached_address(const std::string& host, const std::string& first_address) {
  if (auto s = served_as(host)) return s->reached;
  return first_address;
}

std::expected<std::string, HostRefusal> public_host_address(const std::string& host) {
  // An IPv6 address needs its brackets back, or address_host would cut "::1" at its first colon
  // and see an empty host.
  const std::string named = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const HostRefusal local{true, "that address leads to this computer or the local network"};
  // Judged before the lookup, so a local name is refused without asking the resolver.
  if (is_local_address("https://" + named + "/")) return std::unexpected(local);
  auto addresses = host_addresses(host);
  // The false flag marks a failed lookup, as opposed to a host that was found to be local.
  if (!addresses) return std::unexpected(HostRefusal{false, std::move(addresses.error())});
  // One refused address among several refuses the host, because any of them might be the one used.
  for (const std::string& a : *addresses)
    if (is_refused_ip(a)) return std::unexpected(local);
  // The caller gets an address and not the name, so it can connect without a second lookup, which
  // might answer differently.
  return reached_address(host, addresses->front());
}

namespace testing {
// Registering a name again replaces its addresses. The names stay for the whole process until
// clear_served_names is called, so a test should clear them when it ends.
void serve_names(const std::vector<std::string>& names, const std::string& judged,
                 const std::string& reached) {
  std::lock_guard hold(served_lock);
  for (const std::string& n : names) served[lower(n)] = ServedName{judged, reached};
}
void clear_served_names() {
  std::lock_guard hold(served_lock);
  served.clear();
}
}  // namespace testing

}  // namespace qm_ai::http
