/*
 * Makes path bytes printable as UTF-8 and compares paths as lists of components. The comparisons
 * all split with path_components and work on the text alone: no disk access, no links followed,
 * ".." kept as a plain name.
 */
#include "package/path_text.hpp"

namespace qm_library::package {

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Stays 0 for a byte that can start no sequence, which is then replaced alone.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      // The narrowed second byte shuts out overlong forms (E0, F0), surrogates (ED) and values
      // above U+10FFFF (F4).
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    std::size_t good = 1;  // bytes of a valid prefix so far
    if (len != 0) {
      for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
        const unsigned char c = byte(i + k);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) break;
        ++good;
      }
    }
    if (len != 0 && good == len) {
      out.append(s.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    // `good` is at least 1, so the loop advances, and the byte that broke a sequence is read again
    // as a start: E2 82 41 gives one U+FFFD, then "A".
    i += good;
  }
  return out;
}

// "//a/./b/" gives "/", "a", "b", while "./a" keeps its leading "." and so differs from "a".
std::vector<std::string> path_components(const std::filesystem::path& p) {
  std::vector<std::string> out;
  const std::string& s = p.native();
  std::size_t i = 0;
  if (!s.empty() && s[0] == '/') {
    out.emplace_back("/");
    while (i < s.size() && s[i] == '/') ++i;
  }
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(std::move(part));
    i = j;
    while (i < s.size() && s[i] == '/') ++i;
  }
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

// Whole components are compared, so /a/bc does not start with /a/b; an empty prefix fits every
// path.
bool path_starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix) {
  const auto a = path_components(p);
  const auto b = path_components(prefix);
  if (b.size() > a.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Only the number of prefix components is used, their names are not checked here. Equal paths give
// an empty rest.
std::filesystem::path path_rest(const std::filesystem::path& p,
                                const std::filesystem::path& prefix) {
  const auto a = path_components(p);
  const std::size_t skip = path_components(prefix).size();
  std::filesystem::path rest;
  for (std::size_t i = skip; i < a.size(); ++i) rest /= a[i];
  return rest;
}

}  // namespace qm_library::package
