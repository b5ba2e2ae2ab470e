// The folders and files the page may load through the asset protocol. A request's path is
// decoded, checked for tricks that name one place and mean another, resolved with realpath
// (links followed, "." and ".." gone) and only then held against the scope, so no link, ".."
// or second slash leads out of an allowed folder.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm_desktop::web {

struct AssetRefusal {
  int status = 403;    // 403 outside the scope or malformed, 404 when nothing is there
  std::string reason;  // for the log
};

// Percent-decodes a URL path ("/home/a%20b.png"); refuses encoded separators ("%2F", "%5C"),
// encoded or plain NUL bytes, and malformed escapes.
std::expected<std::string, AssetRefusal> decode_asset_path(std::string_view url_path);

class AssetScope {
 public:
  // A folder and everything below it. Kept as given and resolved at each check, so a folder
  // made later, or moved behind a link, is found where it is then.
  void allow_folder(std::filesystem::path folder);
  void allow_file(std::filesystem::path file);

  // The resolved file for a request path (the URL's path, still percent-encoded).
  std::expected<std::filesystem::path, AssetRefusal> resolve(std::string_view url_path) const;

  std::vector<std::filesystem::path> folders() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> files_;
};

// The scope at start: the program's cache folder, and "Quillmont" in the person's videos and
// pictures folders.
void allow_starting_scope(AssetScope& scope);

}  // namespace qm_desktop::web
