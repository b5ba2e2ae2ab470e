// Moving library files between folders, with their labels, and finding a file that moved.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qm/library/assets/error.hpp"
#include "qm/library/assets/index.hpp"

namespace qm_library::assets {

struct Moved {
  std::vector<std::filesystem::path> paths;  // where each file is now, in the order given
  std::optional<KeptIndex> kept_index;       // an unreadable index file kept aside
};

// Moves files into the library folder `folder`, never over an existing file: a taken name
// gets " 2", " 3" ... before its extension. Labels follow, and `moved` records the way.
std::expected<Moved, AssetError> move_assets(const std::filesystem::path& root,
                                             std::span<const std::filesystem::path> paths,
                                             std::string_view folder);

// Where a library file that is no longer at `path` lives now: the recorded move when its
// target is there, else the one file of that name in the library's top four levels.
std::optional<std::filesystem::path> find_moved(const std::filesystem::path& root,
                                                const std::filesystem::path& path);

}  // namespace qm_library::assets
