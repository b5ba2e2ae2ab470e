// The library's path comparison for the programs above it (defined in src/fs/path_compare.cpp):
// component by component; two paths that differ there are still the same when both resolve to
// one real path (links followed). `starts_with` never touches the disk.
#pragma once

#include <filesystem>

namespace qm_library::paths {

bool same(const std::filesystem::path& a, const std::filesystem::path& b);
bool starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace qm_library::paths
