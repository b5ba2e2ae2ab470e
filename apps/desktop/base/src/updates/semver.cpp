/*
 * Parses version texts into numbers and identifier lists and orders them. read_version cuts the
 * text from the back, first the build parts, then the pre-release parts, and reads what is left as
 * three numbers. compare_versions goes through the fields in order of weight, and is_newer_version
 * joins the two for callers that hold plain text.
 */
#include "updates/semver.hpp"

#include <charconv>

#include "qm/core/text/utf8.hpp"

namespace qm_desktop::updates {

namespace {

bool numeric(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Refuses leading zeros ("0" reads, "01" doesn't) and digits too large for the type, which
// from_chars reports as an error.
std::optional<unsigned long long> number(std::string_view s) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// An empty part fails, so "a..b" and "a." are refused. With pre set, numeric parts may not have
// leading zeros: "rc.01" is refused there but accepted as build parts.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (!identifier_chars(part)) return std::nullopt;
    if (pre && numeric(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = numeric(a[i]);
    const bool nb = numeric(b[i]);
    if (na && nb) {
      // Without leading zeros the longer digit string is the larger number, so 9 sorts before 10
      // with no conversion that could overflow.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
      if (const int c = a[i].compare(b[i]); c != 0) return c < 0 ? -1 : 1;
    } else if (na != nb) {
      // A numeric identifier sorts before one with letters: "1" comes before "alpha".
      return na ? -1 : 1;
    } else if (const int c = a[i].compare(b[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  // When all shared parts are equal the shorter list sorts first: "rc" before "rc.1".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<SemVer> read_version(std::string_view text) {
  text = qm_core::text::utf8::trim_white_space(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  SemVer v;
  // The build is cut off before looking for a dash, since build parts may hold dashes themselves:
  // "1.2.3+a-b" has no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  unsigned long long* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return v;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A version without pre-release parts is the greater one: 1.0.0 comes after 1.0.0-rc.1.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (const int c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  return compare_identifiers(a.build, b.build);
}

bool is_newer_version(std::string_view a, std::string_view b) {
  const auto va = read_version(a);
  const auto vb = read_version(b);
  return va && vb && compare_versions(*va, *vb) > 0;
}

}  // namespace qm_desktop::updates
