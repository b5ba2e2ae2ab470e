// Library keys (a file's path relative to the library root, "/" between components) and the
// lexical checks that keep every operation inside the library.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "qm/library/assets/error.hpp"

namespace qm_library::assets {

// The key of `path`, or the sentence why it has none. The root itself has the empty key.
std::expected<std::string, std::string> relative_key(const std::filesystem::path& root,
                                                     const std::filesystem::path& path);

// The folder that `folder` names under the root ("/" or "\" between names; "" is the root), or
// the sentence why it can't be one.
std::expected<std::filesystem::path, std::string> folder_path(const std::filesystem::path& root,
                                                              std::string_view folder);

// Makes that folder with its missing parents and gives its path.
std::expected<std::filesystem::path, AssetError> create_folder(const std::filesystem::path& root,
                                                               std::string_view folder);

}  // namespace qm_library::assets
