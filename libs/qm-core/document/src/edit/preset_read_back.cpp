/*
 * Hands the project and the built-in presets to sync_preset_text_values and returns its result.
 */
#include "qm/core/edit/preset_read_back.hpp"

#include "commands/preset/items.hpp"

namespace qm_core::edit {

std::size_t read_back_preset_texts(model::project::Project& project) {
  return commands::preset::sync_preset_text_values(project, catalog::presets::builtin());
}

}  // namespace qm_core::edit
