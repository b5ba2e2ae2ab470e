/*
 * Turns path text typed by an agent into filesystem paths, leniently for reading and strictly for
 * writing. Both ways first undo quotes, file URLs and a leading tilde. Reading then looks for
 * something that exists under the given bases, while writing applies its rules in a fixed order:
 * no parent steps, an accepted ending, then a place under home that isn't a settings or hidden
 * folder. The place is judged after links in the existing folders are followed, so the returned
 * path can differ from the typed one.
 */
#include "tools/safe_path/safe_path.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <vector>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"

namespace qm_mcp::safe_path {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;

namespace {

// An escape needs two hex digits after the percent sign, so "%20" becomes a space while "100%" and
// "%zz" stay as typed. UTF-8 is repaired only at the end, because one character may be spread over
// several escapes.
std::string percent_decoded(std::string_view s) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned byte = 0;
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2]) &&
        std::from_chars(s.data() + i + 1, s.data() + i + 3, byte, 16).ec == std::errc{}) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return utf8::lossy(out);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text after the last dot of the file name, a leading dot not counting; empty for none.
std::string extension_of(const fs::path& p) {
  const std::string name = p.filename().string();
  // "a.tar.gz" gives "gz"; ".png" is a hidden name with no extension, and "a." gives an empty one.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string ext = name.substr(dot + 1);
  if (!utf8::valid(ext)) return {};
  return lower_ascii(ext);
}

// The full path with its longest existing leading folder made canonical (links followed).
fs::path resolved(const fs::path& full) {
  // Names that don't resolve are collected from the last one upwards, then put back in reverse.
  // With only /home/ann existing, /home/ann/new/sub/a.png collects a.png, sub, new and rebuilds
  // them under the canonical /home/ann.
  std::vector<fs::path> names{full.filename()};
  fs::path folder = full.parent_path();
  for (;;) {
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (!ec) {
      for (auto it = names.rbegin(); it != names.rend(); ++it) canonical /= *it;
      return canonical;
    }
    // Nothing is left to climb to, so the path goes back unchanged and the loop ends.
    if (!folder.has_relative_path()) return full;
    names.push_back(folder.filename());
    folder = folder.parent_path();
  }
}

// `p` relative to `root` when it lies under it.
std::optional<fs::path> under(const fs::path& p, const fs::path& root) {
  if (root.empty()) return p.relative_path();
  auto a = p.begin();
  // Whole names are compared, not characters, so /home/ann2 doesn't count as lying under
  // /home/ann.
  for (auto b = root.begin(); b != root.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    if (a == p.end() || *a != *b) return std::nullopt;
  }
  fs::path rest;
  for (; a != p.end(); ++a) rest /= *a;
  return rest;
}

}  // namespace

fs::path expand(std::string_view text, const fs::path& home) {
  std::string_view t = utf8::trim_white_space(text);
  // Nested quotes come off layer by layer, with the white space inside them; a lone quote
  // character is left alone.
  while (t.size() >= 2 && t.front() == t.back() &&
         (t.front() == '"' || t.front() == '\'' || t.front() == '`'))
    t = utf8::trim_white_space(t.substr(1, t.size() - 2));
  if (t.empty()) return {};
  std::string s(t);
  if (s.size() > 5 && ascii_iequal(std::string_view(s).substr(0, 5), "file:")) {
    const std::string_view after = std::string_view(s).substr(5);
    std::size_t drop = 5;
    if (s.size() >= 16 && after.starts_with("//localhost")) drop = 16;
    else if (after.starts_with("//")) drop = 7;
    s = percent_decoded(std::string_view(s).substr(std::min(drop, s.size())));
    // A drive path in a URL has a slash before it: "/C:/a.png" becomes "C:/a.png".
    if (s.size() > 2 && s[0] == '/' && std::isalpha(static_cast<unsigned char>(s[1])) && s[2] == ':')
      s.erase(0, 1);
  }
  if (s == "~") return home;
  if (s.size() >= 2 && s[0] == '~' && (s[1] == '/' || s[1] == '\\')) return home / s.substr(2);
  return fs::path(s);
}

fs::path locate(std::string_view text, std::span<const fs::path> bases, const fs::path& home) {
  std::error_code ec;
  const fs::path given(text);
  // The exact text is tried first, so an existing file whose name really holds quotes, outer
  // spaces or percent signs isn't changed by the expansion.
  if (!text.empty() && given.is_absolute() && fs::exists(given, ec)) return given;
  const fs::path expanded = expand(text, home).lexically_normal();
  // An absolute result is returned whether or not it exists, as is a relative one that no base
  // holds.
  if (expanded.empty() || expanded.is_absolute()) return expanded;
  for (const fs::path& base : bases) {
    if (base.empty()) continue;
    const fs::path under_base = (base / expanded).lexically_normal();
    if (fs::exists(under_base, ec)) return under_base;
  }
  return expanded;
}

std::expected<fs::path, std::string> check(std::string_view text,
                                           std::span<const std::string_view> extensions,
                                           const fs::path& base, const fs::path& home) {
  const auto refuse = [&](std::string_view reason) {
    return std::unexpected("can't write to " + std::string(text) + ": " + std::string(reason));
  };
  if (utf8::trim_white_space(text).empty() || text.find('\0') != std::string_view::npos)
    return refuse("that isn't a file path");
  const fs::path expanded = expand(text, home);
  // This must run before the path is normalised, which would fold "a/../b.png" into "b.png" and
  // hide the step up.
  for (const fs::path& part : expanded)
    if (part == "..") return refuse("paths can't step up with ..");
  const fs::path full = (expanded.is_absolute() ? expanded : base / expanded).lexically_normal();

  const std::string ext = extension_of(full);
  if (ext.empty() || std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) {
    std::string list;
    for (const std::string_view e : extensions) list += (list.empty() ? "." : " or .") + std::string(e);
    return refuse("the file must end in " + list);
  }

  const fs::path path = resolved(full);
  std::error_code ec;
  // The path has had its links followed, so home must be compared in the same form: where /var
  // links to /private/var, the typed home would not match. The plain home is the fallback.
  const fs::path canonical_home = home.empty() ? home : fs::canonical(home, ec);
  std::optional<fs::path> rel = under(path, ec ? home : canonical_home);
  if (!rel) rel = under(path, home);
  if (!rel) return refuse("only folders in your home are allowed");
  // Only the first name below home is tested here, whatever its case; a "Library" folder deeper
  // down passes this test.
  const auto first = rel->begin();
  if (first != rel->end() && (ascii_iequal(first->string(), "Library") ||
                              ascii_iequal(first->string(), "AppData")))
    return refuse("system and app settings folders are off limits");
  // Since folder links were followed above, a plain-looking link to a hidden folder is refused by
  // its target's name.
  for (const fs::path& part : *rel) {
    const std::string name = utf8::lossy(part.string());
    if (!name.empty() && name[0] == '.') return refuse("hidden files and folders are off limits");
  }
  return path;
}

std::expected<fs::path, std::string> check(std::string_view text,
                                           std::span<const std::string_view> extensions,
                                           const fs::path& base) {
  return check(text, extensions, base, home_dir());
}

}  // namespace qm_mcp::safe_path
