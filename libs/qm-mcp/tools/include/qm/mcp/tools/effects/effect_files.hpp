// Effect files from outside a project as other programs use them: a `.qmtransition` package
// (or a bare effect file) read, or brought with its footage into a project package.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/core/model/project/effects.hpp"

namespace qm_mcp::effect_files {

using qm_core::model::project::ProjectEffect;

std::expected<ProjectEffect, std::string> read_effect_file(
    const std::filesystem::path& file, const std::filesystem::path& effects_folder);
std::expected<ProjectEffect, std::string> import_effect_file(
    const std::filesystem::path& package_folder, const std::filesystem::path& file);
// The effect as the file stores it, nothing unpacked: a look before importing.
std::expected<ProjectEffect, std::string> peek_effect_file(const std::filesystem::path& file);
// Removes the package's unpacked effect folders of effects not in `keep`; how many went.
std::size_t prune_effect_folders(const std::filesystem::path& package_folder,
                                 const std::vector<qm_core::EffectId>& keep);

// Points the project's effect assets at their copies in the package's own "effects" folder.
std::size_t load_project_effects(
    const std::filesystem::path& package_folder,
    std::vector<qm_core::model::project::Shared<ProjectEffect>>& effects);

}  // namespace qm_mcp::effect_files
