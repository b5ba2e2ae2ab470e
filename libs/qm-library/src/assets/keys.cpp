/*
 * Turns paths under the library root into keys, their components joined with "/", and folder texts
 * into paths under the root. create_folder builds on folder_path, so the same name rules hold for
 * the folders it makes.
 */
#include "qm/library/assets/keys.hpp"

#include "fs/path_compare.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::assets {

namespace utf8 = qm_core::text::utf8;
namespace fs = std::filesystem;

std::expected<std::string, std::string> relative_key(const fs::path& root, const fs::path& path) {
  const auto rest = paths::after(root, path);
  if (!rest) return std::unexpected(utf8::path_text(path) + " isn't in the library");
  std::string key;
  for (const fs::path& part : *rest) {
    // A ".." in the rest could climb out of the root, so it gives no key.
    if (part == "..") return std::unexpected(std::string("a path leaving the library"));
    if (!key.empty()) key += '/';
    key += utf8::path_text(part);
  }
  return key;
}

std::expected<fs::path, std::string> folder_path(const fs::path& root, std::string_view folder) {
  fs::path out = root;
  std::size_t at = 0;
  while (at <= folder.size()) {
    const std::size_t end = std::min(folder.find_first_of("/\\", at), folder.size());
    const std::string_view piece = folder.substr(at, end - at);
    at = end + 1;
    // Empty pieces don't count: "/Logos//Round/" gives Logos/Round under the root, and an empty
    // text gives the root itself.
    if (piece.empty()) continue;
    // The leading dot rules out "." and "..", and hidden names as well, which the listing passes
    // over.
    if (piece.front() == '.' || piece.find(':') != std::string_view::npos)
      return std::unexpected(std::string(folder) + " can't be a folder name");
    out /= fs::path(std::string(piece));
  }
  return out;
}

std::expected<fs::path, AssetError> create_folder(const fs::path& root, std::string_view folder) {
  auto path = folder_path(root, folder);
  if (!path) return std::unexpected(AssetError::message(std::move(path.error())));
  // Texts without a name in them, such as "" or "/", end here.
  if (paths::same(*path, root)) return std::unexpected(AssetError::message("name the folder"));
  std::error_code ec;
  // A folder that is there already is no error.
  fs::create_directories(*path, ec);
  if (ec) return std::unexpected(AssetError::io(ec));
  return *path;
}

}  // namespace qm_library::assets
