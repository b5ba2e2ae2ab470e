// The projects library: a card per package in a folder. The expensive part of each card is
// kept per process while the package's "project.json" keeps its modification time and length.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "qm/library/package/package_error.hpp"
#include "qm/library/projects/list_entry.hpp"

namespace qm_library::projects {

std::expected<ProjectListEntry, package::PackageError> project_list_entry(
    const std::filesystem::path& package);

// Every readable ".quillmont" package directly in `folder`, newest first (ties keep the
// folder's order). Packages that don't open are left out; never fails.
std::vector<ProjectListEntry> library_folder_listing(const std::filesystem::path& folder);

// When the package's "project.json" was last written (milliseconds since the epoch), with the
// package; none when that file's time can't be read.
struct PackageModified {
  std::uint64_t modified_ms = 0;
  std::filesystem::path package;
};
std::optional<PackageModified> package_modified(const std::filesystem::path& package);

// Bytes of everything under `folder`, symbolic links not followed; never fails.
std::uint64_t folder_size(const std::filesystem::path& folder);

}  // namespace qm_library::projects
