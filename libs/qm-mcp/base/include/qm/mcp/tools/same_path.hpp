// Whether two spellings of a path name the same folder or file: packages reach the tool layer
// with and without trailing separators, through links, from agents and from the library.
#pragma once

#include <filesystem>
#include <memory>
#include <span>

namespace qm_mcp {

// Equal as paths (repeated and trailing separators and "." components don't count) without
// touching the disk; otherwise equal once both resolve to the same real path.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The first entry whose `path` is the same as `path`.
template <typename Entry>
std::shared_ptr<Entry> find_open_by_path(std::span<const std::shared_ptr<Entry>> entries,
                                         const std::filesystem::path& path) {
  for (const auto& entry : entries)
    if (entry && same_path(entry->path, path)) return entry;
  return nullptr;
}

}  // namespace qm_mcp
