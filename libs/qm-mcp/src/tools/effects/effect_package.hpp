// Effect files from outside a project: a `.qmtransition` zip package or a bare effect file,
// read into an effect definition and brought, footage and all, into a project package.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "qm/core/model/project/effects.hpp"

namespace qm_mcp::effect_package {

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

}  // namespace qm_mcp::effect_package
