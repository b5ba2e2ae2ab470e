/*
 * Forwards each call with its arguments unchanged to effect_package, so users of the public header
 * can read, import, peek, prune and relink effect files without the internal one. It keeps no
 * state and passes errors on as they come.
 */
#include "qm/mcp/tools/effects/effect_files.hpp"

#include "tools/effects/effect_package.hpp"

namespace qm_mcp::effect_files {

// Unlike peek_effect_file, this unpacks a zip package's other entries to disk under
// effects_folder.
std::expected<ProjectEffect, std::string> read_effect_file(
    const std::filesystem::path& file, const std::filesystem::path& effects_folder) {
  return effect_package::read(file, effects_folder);
}

std::expected<ProjectEffect, std::string> import_effect_file(
    const std::filesystem::path& package_folder, const std::filesystem::path& file) {
  return effect_package::import(package_folder, file);
}

std::expected<ProjectEffect, std::string> peek_effect_file(const std::filesystem::path& file) {
  return effect_package::peek_effect_file(file);
}

std::size_t prune_effect_folders(const std::filesystem::path& package_folder,
                                 const std::vector<qm_core::EffectId>& keep) {
  return effect_package::prune_effect_folders(package_folder, keep);
}

std::size_t load_project_effects(
    const std::filesystem::path& package_folder,
    std::vector<qm_core::model::project::Shared<ProjectEffect>>& effects) {
  return effect_package::load_project_effects(package_folder, effects);
}

}  // namespace qm_mcp::effect_files
