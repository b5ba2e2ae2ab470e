// Where a project's stored paths point.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm_desktop::library {

// The file a path stored in the project names: absolute as it is, relative inside the package;
// none for the program's built-in sources ("qm:...") and for relative paths of an unsaved one.
std::optional<std::filesystem::path> project_file(
    const std::optional<std::filesystem::path>& package, const std::string& stored);

}  // namespace qm_desktop::library
