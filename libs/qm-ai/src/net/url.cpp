/*
 * Splits an absolute URL with an authority into its parts and writes such parts back as text.
 * Parsing goes left to right over views of the input (scheme, authority, path, query, fragment)
 * and gives up with nullopt at the first part it can't accept. What it stores is already
 * normalised, with a lower-case scheme and host, no default port and forward slashes in the path,
 * so serialising a parsed value yields the standard form with no further work.
 */
#include "net/url.hpp"

#include <cctype>

namespace qm_ai::net {

namespace {

// std::tolower is undefined for negative values, so the byte goes through unsigned char first.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::optional<unsigned> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Bytes from 0x80 up pass, so a host with letters beyond ASCII is accepted, while one with percent
// escapes is refused.
bool host_char_ok(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7f) return false;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string Url::serialise() const {
  std::string out = scheme + "://";
  // Empty credentials are dropped: an authority of "@h" is written back as "h".
  if (has_user_info && (!user.empty() || !password.empty())) {
    out += user;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host_text();
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse_url(std::string_view text) {
  Url u;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (const char c : text.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
    u.scheme += lower(c);
  }
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // Covers everything after the slashes, so a raw space or control character in the path or query
  // also fails the parse.
  for (const char c : rest)
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ') return std::nullopt;
  // A backslash ends the authority just as a slash does, and the path step below turns it into
  // one.
  const auto auth_end = rest.find_first_of("/?#\\");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view tail =
      auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);
  // The last @ divides, so "a@b@h" gives user "a@b" and host "h"; the first colon then splits user
  // from password, which may hold more colons.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    u.has_user_info = true;
    const std::string_view info = authority.substr(0, at);
    const auto c = info.find(':');
    u.user = std::string(info.substr(0, c));
    if (c != std::string_view::npos) u.password = std::string(info.substr(c + 1));
    authority = authority.substr(at + 1);
  }
  std::string_view port_text;
  // Colons inside the brackets belong to the address, so a port is looked for only after the
  // closing one.
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    for (const char c : authority.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
        return std::nullopt;
      u.host += lower(c);
    }
    if (u.host.empty()) return std::nullopt;
    u.ipv6 = true;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    const auto c = authority.find(':');
    const std::string_view host = authority.substr(0, c);
    if (c != std::string_view::npos) port_text = authority.substr(c + 1);
    for (const char ch : host) {
      if (!host_char_ok(ch)) return std::nullopt;
      u.host += lower(ch);
    }
    if (u.host.empty()) return std::nullopt;
  }
  // A colon with nothing after it counts as no port.
  if (!port_text.empty()) {
    unsigned long v = 0;
    for (const char c : port_text) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
      // Checked at each digit, so v can't pass 655359 however long the text is.
      if (v > 65535) return std::nullopt;
    }
    // 443 is dropped for https but kept for http. A scheme without a known default gives nullopt,
    // which equals no number, so its port is kept.
    if (default_port(u.scheme) != v) u.port = static_cast<unsigned>(v);
  }
  std::string_view path = tail.substr(0, tail.find_first_of("?#"));
  u.path = path.empty() ? "/" : std::string(path);
  for (char& ch : u.path)
    if (ch == '\\') ch = '/';
  // Uses the length of the view, not of u.path, which may hold a "/" that the input lacked.
  tail.remove_prefix(path.size());
  // A lone "?" gives an empty query rather than none, so serialise() writes it back.
  if (tail.starts_with("?")) {
    const auto hash = tail.find('#');
    u.query = std::string(
        tail.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1));
    tail = hash == std::string_view::npos ? std::string_view{} : tail.substr(hash);
  }
  if (tail.starts_with("#")) u.fragment = std::string(tail.substr(1));
  return u;
}

}  // namespace qm_ai::net
