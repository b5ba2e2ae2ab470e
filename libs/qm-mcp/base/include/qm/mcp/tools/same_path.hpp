// The open project of a path: packages reach the tool layer with and without trailing
// separators, through links, from agents and from the library.
#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "qm/library/files/paths.hpp"

namespace qm_mcp {

// The first entry whose path (a `path` member or a `path()` reader) is the same as `path`.
template <typename Entry>
std::shared_ptr<Entry> find_open_by_path(std::span<const std::shared_ptr<Entry>> entries,
                                         const std::filesystem::path& path) {
  for (const auto& entry : entries) {
    if (!entry) continue;
    if constexpr (requires { entry->path(); }) {
      if (qm_library::paths::same(entry->path(), path)) return entry;
    } else {
      if (qm_library::paths::same(entry->path, path)) return entry;
    }
  }
  return nullptr;
}

}  // namespace qm_mcp
