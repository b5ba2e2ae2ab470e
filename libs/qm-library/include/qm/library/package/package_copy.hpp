// Duplicating and renaming whole package folders, with every stored path that pointed into the
// old folder pointed into the new one.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "qm/core/model/project/project.hpp"
#include "qm/library/package/package_error.hpp"

namespace qm_library::package {

// A copy beside the package titled "<title> copy", with a new project id.
std::expected<std::filesystem::path, PackageError> duplicate_project_package(
    const std::filesystem::path& package);

// Moves the package to the folder name of `title` (trimmed) when that differs and saves the
// title; answers the package's path afterwards.
std::expected<std::filesystem::path, PackageError> rename_project_package(
    const std::filesystem::path& package, std::string_view title);

// Copies the folder tree without ".cache" entries. Symbolic links are copied as links and never
// followed, so nothing outside `source` is read and a link loop ends.
std::expected<void, PackageError> copy_package_folder(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination);

// The project with every stored path that begins with `from` re-rooted at `to`.
std::expected<qm_core::model::project::Project, PackageError> retarget_project_paths(
    const qm_core::model::project::Project& project, const std::filesystem::path& from,
    const std::filesystem::path& to);

}  // namespace qm_library::package
