/*
 * Rewrites the absolute-looking paths held as strings in a JSON tree, and finds where a stored
 * path now lies in a package folder. The tree walk asks a caller's rule about each such string and
 * keeps the old text when the rule gives nothing. The relocation answers only with a path that
 * exists at that moment.
 */
#include "qm/library/package/path_strings.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "fs/path_compare.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::package {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool path_like(std::string_view s) {
  if (s.starts_with('/') || s.starts_with("\\\\")) return true;
  // A drive needs its slash: "C:/a" and "C:\a" count, "C:a" does not.
  return s.size() >= 3 && is_ascii_letter(s[0]) && s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

// A text with a NUL byte names no file.
bool names_file(std::string_view s) { return s.find('\0') == std::string_view::npos; }

// stat follows symbolic links, and any failure, such as a denied folder, reads as absent.
bool exists_at(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

bool regular_file_at(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names of `rest`, or none when it has a root, a leading "." or any ".." step.
std::optional<fs::path> plain_names(std::string_view rest) {
  if (rest.starts_with('/')) return std::nullopt;
  fs::path out;
  bool first = true;
  std::size_t i = 0;
  // An empty `rest` or one ending in "/" takes a last pass with an empty part, which adds nothing:
  // "a//./b/" gives a/b.
  while (i <= rest.size()) {
    std::size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view part = rest.substr(i, j - i);
    if (part == "..") return std::nullopt;
    if (part == "." && first) return std::nullopt;
    if (!part.empty() && part != ".") out /= fs::path(std::string(part));
    if (!part.empty()) first = false;
    i = j + 1;
  }
  return out;
}

void walk(nlohmann::json& v, const PathRule& rule) {
  if (v.is_array()) {
    for (auto& e : v) walk(e, rule);
  } else if (v.is_object()) {
    // Only member values are rewritten; keys stay, even when they look like paths.
    for (auto& [key, member] : v.items()) walk(member, rule);
  } else if (v.is_string()) {
    std::string to;
    if (rewrite_path_string(v.get_ref<const std::string&>(), rule, to)) v = std::move(to);
  }
}

}  // namespace

bool rewrite_path_string(std::string_view text, const PathRule& rule, std::string& out) {
  if (!path_like(text)) return false;
  auto to = rule(text);
  if (!to) return false;
  out = utf8::path_text(*to);
  return true;
}

void rewrite_path_strings(nlohmann::json& value, const PathRule& rule) { walk(value, rule); }

// For package /new/B.quillmont, the text "/old/A.quillmont/media/x.mp4" gives
// /new/B.quillmont/media/x.mp4 if that file exists.
std::optional<fs::path> relocate_into_package(const fs::path& package, std::string_view text) {
  if (!names_file(text)) return std::nullopt;
  const fs::path stored{std::string(text)};
  // A path that still leads somewhere is left alone, wherever it points.
  if (exists_at(stored)) return std::nullopt;

  // With backslashes turned, text written on Windows splits at the same marker.
  std::string normalized(text);
  for (char& c : normalized)
    if (c == '\\') c = '/';
  static constexpr std::string_view marker = ".quillmont/";
  if (const auto at = normalized.rfind(marker); at != std::string::npos) {
    if (auto rest = plain_names(std::string_view(normalized).substr(at + marker.size()))) {
      fs::path candidate = package / *rest;
      if (regular_file_at(candidate)) return candidate;
    }
  }

  // Climbs from the stored path to its nearest .quillmont folder. Unlike the try above, this
  // accepts folders too.
  for (fs::path p = stored;; p = p.parent_path()) {
    if (p.filename().extension() == ".quillmont") {
      if (paths::same(p, package)) return std::nullopt;
      const auto rest = plain_names(paths::rest(stored, p).generic_string());
      if (!rest) return std::nullopt;
      // `rest` is empty when the text names the old package itself; joining an empty path would
      // add a trailing slash.
      fs::path candidate = rest->empty() ? package : package / *rest;
      if (exists_at(candidate)) return candidate;
      return std::nullopt;
    }
    // The parent of a bare name is empty and the root is its own parent, so both end the climb.
    if (p.empty() || p == p.parent_path()) return std::nullopt;
  }
}

}  // namespace qm_library::package
