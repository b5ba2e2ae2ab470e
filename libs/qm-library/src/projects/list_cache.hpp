// The process-wide table behind the projects library: per package path, the card fields that
// need the document, valid while "project.json" keeps its modification time and length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm/library/projects/list_entry.hpp"

namespace qm_library::projects {

struct FileStamp {
  std::optional<std::pair<std::int64_t, std::int64_t>> mtime;  // seconds, nanoseconds
  std::uint64_t length = 0;
  bool operator==(const FileStamp&) const = default;
};

struct CachedCard {
  FileStamp stamp;
  ProjectListEntry fields;  // the cached fields; the per-call ones are filled by the caller
  std::vector<std::string> used_media;
};

namespace list_cache {

std::optional<CachedCard> find(const std::filesystem::path& package, const FileStamp& stamp);
void store(const std::filesystem::path& package, CachedCard card);
// Drops the entries inside `folder` whose package `keep` doesn't hold.
void prune(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep);

}  // namespace list_cache

}  // namespace qm_library::projects
