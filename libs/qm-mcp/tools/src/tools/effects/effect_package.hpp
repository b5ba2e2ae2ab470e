// Effect files from outside a project: a `.qmtransition` zip package or a bare effect file,
// read into an effect definition and brought, footage and all, into a project package.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/core/model/project/effects.hpp"

namespace qm_mcp::effect_package {

using qm_core::EffectId;
using qm_core::model::project::ProjectEffect;

// The effect in the file. A zip package ("PK" first) holds "effect.json"; its other entries are
// written into `effects_folder`/<effect id>/ and its asset files point there. Any other file is
// the effect's JSON text, its relative asset files taken from the file's folder.
std::expected<ProjectEffect, std::string> read(const std::filesystem::path& file,
                                               const std::filesystem::path& effects_folder);

// Reads the file into the package's "effects" folder and copies every asset that lies outside
// the effect's own folder into its "assets" folder, so the package carries all its footage.
std::expected<ProjectEffect, std::string> import(const std::filesystem::path& package_folder,
                                                 const std::filesystem::path& file);

// The effect in the file as it is stored, for a look before importing it: nothing is unpacked
// and asset files are left as written. A record that does not read gives the reader's message.
std::expected<ProjectEffect, std::string> peek_effect_file(const std::filesystem::path& file);

// Removes the folders of "effects" in the package that are named by an effect id not in `keep`,
// with all they hold; other entries are never touched. Gives how many went.
std::size_t prune_effect_folders(const std::filesystem::path& package_folder,
                                 const std::vector<EffectId>& keep);

// The project's effects take their footage from the package's own "effects" folder: an asset
// recorded under an "effects"/<effect id>/ folder elsewhere (the package was moved or copied)
// points to the same file in this package's folder when that file is there. Gives how many
// assets now point there.
std::size_t load_project_effects(
    const std::filesystem::path& package_folder,
    std::vector<qm_core::model::project::Shared<ProjectEffect>>& effects);

}  // namespace qm_mcp::effect_package
