/*
 * Decides whether a URL path may be served as a local file. The path is decoded, checked for form
 * and resolved through symbolic links, and the resulting real location is compared with the
 * allowed files and folders. The lists can grow from other threads while requests are resolved, so
 * each access takes the mutex.
 */
#include "web/asset_scope.hpp"

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/folders.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/core/folders.hpp"

namespace qm_desktop::web {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::unexpected<AssetRefusal> refuse(std::string reason, int status = 403) {
  return std::unexpected(AssetRefusal{status, std::move(reason)});
}

// realpath of a path that must exist.
std::optional<fs::path> real(const fs::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return fs::path(resolved.get());
}

}  // namespace

// Decodes once: "%41" gives 4 * 16 + 1 = 65, "A", while "%2541" gives the literal text "%41". A
// plus sign stays a plus sign.
std::expected<std::string, AssetRefusal> decode_asset_path(std::string_view url_path) {
  std::string out;
  out.reserve(url_path.size());
  for (std::size_t i = 0; i < url_path.size(); ++i) {
    const char c = url_path[i];
    if (c == '\0') return refuse("a NUL byte in the path");
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    // Both digits must be there: in "a%2" the escape starts at 1, and 1 + 2 reaches the size 3, so
    // it is refused.
    if (i + 2 >= url_path.size()) return refuse("a cut-short percent escape");
    const int hi = hex_value(url_path[i + 1]);
    const int lo = hex_value(url_path[i + 2]);
    if (hi < 0 || lo < 0) return refuse("a malformed percent escape");
    const char decoded = static_cast<char>(hi * 16 + lo);
    // An encoded separator would add a path segment that isn't visible in the URL.
    if (decoded == '/' || decoded == '\\') return refuse("a percent-encoded path separator");
    if (decoded == '\0') return refuse("a percent-encoded NUL byte");
    out.push_back(decoded);
    i += 2;
  }
  return out;
}

void AssetScope::allow_folder(fs::path folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(folder));
}

void AssetScope::allow_file(fs::path file) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(file));
}

std::vector<fs::path> AssetScope::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

std::expected<fs::path, AssetRefusal> AssetScope::resolve(std::string_view url_path) const {
  auto decoded = decode_asset_path(url_path);
  if (!decoded) return std::unexpected(decoded.error());
  const fs::path requested(*decoded);
  if (!requested.is_absolute()) return refuse("not an absolute path");
  // Checked before resolving, since realpath would fold the ".." segments away.
  for (const auto& part : requested)
    if (part == "..") return refuse("a \"..\" segment");
  auto resolved = real(requested);
  if (!resolved) return refuse("no such file: " + *decoded, 404);
  std::error_code ec;
  if (!fs::is_regular_file(*resolved, ec)) return refuse("not a file: " + *decoded, 404);

  // Copied so that the realpath calls below run without the lock.
  std::vector<fs::path> folders;
  std::vector<fs::path> files;
  {
    std::lock_guard lock(mutex_);
    folders = folders_;
    files = files_;
  }
  // Allowed entries are resolved anew for each request, so a folder created after it was allowed
  // counts from then on, and one that doesn't exist is skipped.
  for (const auto& file : files)
    if (auto r = real(file); r && *r == *resolved) return *resolved;
  for (const auto& folder : folders)
    if (auto r = real(folder); r && qm_library::paths::starts_with(*resolved, *r)) return *resolved;
  // Refused either way; this only adds to the reason where a link or an unnormalized path led.
  if (resolved->string() != *decoded)
    return refuse(*decoded + " resolves to " + resolved->string() + ", outside the asset scope");
  return refuse(*decoded + " is outside the asset scope");
}

void allow_starting_scope(AssetScope& scope) {
  scope.allow_folder(qm_core::folders::default_cache_dir());
  scope.allow_folder(qm_core::folders::videos_dir());  // already the videos' "Quillmont"
  scope.allow_folder(base::pictures_dir() / "Quillmont");
}

}  // namespace qm_desktop::web
