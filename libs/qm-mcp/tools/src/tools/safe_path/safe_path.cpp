/*
 * Turns typed or pasted path text into file paths. Finding an existing file goes through locate,
 * which is lenient: it tries the text as typed, then expanded, then under the bases, and at last a
 * similarly spelled neighbour. Choosing a file to write goes through check, which refuses with a
 * reason unless the extension is allowed and the path lies in home, outside hidden and settings
 * folders. Both share expand, which undoes quotes, file: URLs and a leading ~. No state is kept
 * here, but answers depend on the file system at the moment of the call.
 */
#include "tools/safe_path/safe_path.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <system_error>
#include <vector>

#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::safe_path {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;

namespace {

std::string percent_decoded(std::string_view s) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned byte = 0;
    // A % without two hex digits after it stays as typed: "a%20b" gives "a b", while "50%" is
    // unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2]) &&
        std::from_chars(s.data() + i + 1, s.data() + i + 3, byte, 16).ec == std::errc{}) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += s[i];
    }
  }
  // Decoding works byte by byte and may leave ill-formed UTF-8, so the check comes after the last
  // byte is in place.
  return utf8::lossy(out);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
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
  // "Clip.final.MP4" gives "mp4"; ".mp4" and "clip." both give an empty text.
  const std::string name = p.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string ext = name.substr(dot + 1);
  if (!utf8::valid(ext)) return {};
  return lower_ascii(ext);
}

// The full path with its longest existing leading folder made canonical (links followed).
fs::path resolved(const fs::path& full) {
  // canonical fails on a folder that doesn't exist yet, so names are peeled off the end until it
  // succeeds, then put back in reverse. For /home/me/new/sub/a.mp4 with only /home/me present,
  // names holds a.mp4, sub, new, and they are appended as new, sub, a.mp4.
  std::vector<fs::path> names{full.filename()};
  fs::path folder = full.parent_path();
  for (;;) {
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (!ec) {
      for (auto it = names.rbegin(); it != names.rend(); ++it) canonical /= *it;
      return canonical;
    }
    // A root's parent is the root itself, so without this stop the loop would never end when even
    // the root can't be resolved.
    if (!folder.has_relative_path()) return full;
    names.push_back(folder.filename());
    folder = folder.parent_path();
  }
}

// `p` relative to `root` when it lies under it.
std::optional<fs::path> under(const fs::path& p, const fs::path& root) {
  if (root.empty()) return p.relative_path();
  auto a = p.begin();
  for (auto b = root.begin(); b != root.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    // Whole names are compared, not characters, so /home/me2/a.mp4 doesn't count as lying under
    // /home/me.
    if (a == p.end() || *a != *b) return std::nullopt;
  }
  fs::path rest;
  for (; a != p.end(); ++a) rest /= *a;
  return rest;
}

// The one entry of the candidate's folder whose name has the candidate's key, when the typed
// stem keeps enough of itself in its key to be worth the search.
std::optional<fs::path> near_match(const fs::path& candidate) {
  const std::string name = utf8::lossy(candidate.filename().native());
  if (name.empty()) return std::nullopt;
  const fs::path stem_path = candidate.filename().stem();
  if (stem_path.empty()) return std::nullopt;
  const std::string stem = utf8::lossy(stem_path.native());
  const std::string stem_key = name_key(stem);
  const std::size_t key_chars = stem_key.size();  // ASCII only
  // The key needs at least three characters and at least 60% of the stem's. "my bot" has 6
  // characters and the key "mybot" has 5, so 18 against 25 passes; a stem written mostly in
  // non-Latin letters would leave too little to tell files apart.
  if (key_chars < 3 || 3 * text::char_count(stem) > 5 * key_chars) return std::nullopt;
  const fs::path folder = candidate.parent_path();
  if (folder.empty()) return std::nullopt;
  // The search compares full names, extension included, so "my_bot.riv" finds "My Bot.riv" (both
  // "mybotriv") but not "My Bot.png".
  const std::string key = name_key(name);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> found;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (name_key(utf8::lossy(it->path().filename().native())) != key) continue;
    if (found) return std::nullopt;  // two of one key: neither is meant more than the other
    found = it->path();
  }
  return found;
}

}  // namespace

bool is_address(std::string_view text) {
  const std::string_view t = utf8::trim_white_space(text);
  if (t.starts_with("qm:")) return true;
  const std::size_t colon = t.find("://");
  if (colon == std::string_view::npos || colon < 2 || ascii_iequal(t.substr(0, colon), "file"))
    return false;
  return std::isalpha(static_cast<unsigned char>(t[0])) &&
         std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
         });
}

fs::path expand(std::string_view text, const fs::path& home) {
  std::string_view t = utf8::trim_white_space(text);
  // Quotes come off in matching pairs, layer by layer, with the space inside them trimmed each
  // time.
  while (t.size() >= 2 && t.front() == t.back() &&
         (t.front() == '"' || t.front() == '\'' || t.front() == '`'))
    t = utf8::trim_white_space(t.substr(1, t.size() - 2));
  if (t.empty() || is_address(t)) return {};
  std::string s(t);
  if (s.size() > 5 && ascii_iequal(std::string_view(s).substr(0, 5), "file:")) {
    const std::string_view after = std::string_view(s).substr(5);
    std::size_t drop = 5;
    if (s.size() >= 16 && after.starts_with("//localhost"))
      drop = 16;
    else if (after.starts_with("//"))
      drop = 7;
    s = percent_decoded(std::string_view(s).substr(std::min(drop, s.size())));
    if (s.size() > 2 && s[0] == '/' && std::isalpha(static_cast<unsigned char>(s[1])) &&
        s[2] == ':')
      s.erase(0, 1);
  }
  if (s == "~") return home;
  // Only a bare ~ or one followed by a separator means home; a name such as ~draft.riv stays as it
  // is.
  if (s.size() >= 2 && s[0] == '~' && (s[1] == '/' || s[1] == '\\')) return home / s.substr(2);
  return fs::path(s);
}

fs::path locate(std::string_view text, std::span<const fs::path> bases, const fs::path& home) {
  std::error_code ec;
  if (text.find('\0') != std::string_view::npos) return {};  // names no file
  const fs::path given(text);
  // The raw text comes first, so an existing file whose name really holds quotes or outer spaces
  // is found before expand strips them.
  if (!text.empty() && given.is_absolute() && fs::exists(given, ec)) return given;
  const fs::path expanded = expand(text, home).lexically_normal();
  if (expanded.empty()) return expanded;
  std::vector<fs::path> candidates{expanded};
  if (!expanded.is_absolute())
    for (const fs::path& base : bases)
      if (!base.empty()) candidates.push_back((base / expanded).lexically_normal());
  // A relative path stands for itself only under a base; with none, as it was typed.
  const std::size_t first = expanded.is_absolute() || bases.empty() ? 0 : 1;
  // Exact names are tried on every candidate before any near match, so a lookalike under an early
  // base can't win over the real file under a later one.
  for (std::size_t i = first; i < candidates.size(); ++i)
    if (fs::exists(candidates[i], ec)) return candidates[i];
  for (std::size_t i = first; i < candidates.size(); ++i)
    if (auto near = near_match(candidates[i])) return *near;
  // Nothing was found, yet the expanded path still comes back, so a result doesn't prove that the
  // file exists.
  return expanded;
}

std::string locate_text(std::string_view text, std::span<const fs::path> bases,
                        const fs::path& home) {
  // An empty text means that locate had no path to give, as for an address or a text holding a
  // null character.
  return utf8::lossy(locate(text, bases, home).native());
}

std::string name_key(std::string_view text) {
  const auto combining = [](char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x3099 && c <= 0x309A);
  };
  const std::vector<char32_t> chars = text::chars(text);
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A letter followed by a combining mark is dropped along with the mark. An accented letter
    // stored as one code point is dropped as non-ASCII, so both spellings of "Café 2" give "caf2".
    if (!alnum || (i + 1 < chars.size() && combining(chars[i + 1]))) continue;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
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
  // This must look at the path before lexically_normal, which folds .. away and would leave
  // nothing to refuse.
  for (const fs::path& part : expanded)
    if (part == "..") return refuse("paths can't step up with ..");
  const fs::path full = (expanded.is_absolute() ? expanded : base / expanded).lexically_normal();

  // The extension is lower-cased, so the allowed ones must be given in lower case without a dot.
  // An address is refused here too, because expand gives an empty path for it and no file name
  // remains.
  const std::string ext = extension_of(full);
  if (ext.empty() || std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) {
    std::string list;
    for (const std::string_view e : extensions)
      list += (list.empty() ? "." : " or .") + std::string(e);
    return refuse("the file must end in " + list);
  }

  // Links in the existing folders are followed before the home test, so a linked folder is judged
  // by where it leads.
  const fs::path path = resolved(full);
  std::error_code ec;
  // Home is made canonical as well, or a home reached through a link would never match the
  // resolved path. If that fails, the plain home is used.
  const fs::path canonical_home = home.empty() ? home : fs::canonical(home, ec);
  std::optional<fs::path> rel = under(path, ec ? home : canonical_home);
  if (!rel) rel = under(path, home);
  if (!rel) return refuse("only folders in your home are allowed");
  // Only the first name below home is compared, whatever its case: Library/a.mp4 is refused,
  // Movies/Library/a.mp4 isn't.
  const auto first = rel->begin();
  if (first != rel->end() &&
      (ascii_iequal(first->string(), "Library") || ascii_iequal(first->string(), "AppData")))
    return refuse("system and app settings folders are off limits");
  // Covers the file name as well as the folders between it and home.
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

std::expected<fs::path, std::string> check_with_ext(std::string_view text,
                                                    std::string_view extension,
                                                    const fs::path& base, const fs::path& home) {
  const std::string_view trimmed = utf8::trim_white_space(text);
  // "clip" becomes "clip.mp4" for the extension mp4, but "clip.v2" already has one, so it goes on
  // unchanged and check refuses it.
  const std::string candidate = extension_of(fs::path(std::string(trimmed))).empty()
                                    ? std::string(trimmed) + "." + std::string(extension)
                                    : std::string(text);
  const std::array<std::string_view, 1> only{extension};
  return check(candidate, only, base, home);
}

fs::path free_export_path(const fs::path& folder, std::string_view project_title) {
  std::string name = qm_core::folders::safe_file_name(project_title);
  if (name.empty()) name = "Untitled";
  for (std::uint64_t n = 1;; ++n) {
    // Numbering starts at 2: "Title.mp4", then "Title 2.mp4", "Title 3.mp4". The file isn't
    // created here.
    const fs::path candidate =
        folder / (n == 1 ? name + ".mp4" : name + " " + std::to_string(n) + ".mp4");
    std::error_code ec;
    const fs::file_status status = fs::status(candidate, ec);
    // An error ends the search too; a folder that fails every query would otherwise keep the loop
    // running.
    if (ec || status.type() == fs::file_type::not_found) return candidate;
  }
}

}  // namespace qm_mcp::safe_path
