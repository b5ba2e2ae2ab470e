// The library as one list of media files, each with its kind, tags, folder and brand kit, and
// the list of its folders.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm/library/assets/kinds.hpp"

namespace qm_library::assets {

struct LibraryAsset {
  std::filesystem::path path;
  std::string folder;  // the key's folder part; "" in the root
  std::string kind;    // one of `kinds`
  std::vector<std::string> tags;
  std::optional<std::string> brand;  // the kit under "Brands/<kit>/"
  bool labelled = false;             // `kind` is the person's category, not a guess
  MediaClass media_class = MediaClass::picture;
  bool operator==(const LibraryAsset&) const = default;
};

// A media file's duration in seconds, when the caller can tell.
using DurationProbe = std::function<std::optional<double>(const std::filesystem::path&)>;

// Depth first, each folder's entries in byte order, down to three folder levels below the
// root; hidden entries and files that aren't media are left out. Never fails.
std::vector<LibraryAsset> list_assets(const std::filesystem::path& root,
                                      const DurationProbe& probe);

// The keys of the library's folders down to three levels, sorted, without "Brands" itself.
std::vector<std::string> list_folders(const std::filesystem::path& root);

}  // namespace qm_library::assets
