#include "qm/core/edit/preset_read_back.hpp"

#include <algorithm>

#include "commands/preset/items.hpp"

namespace qm_core::edit {

std::size_t read_back_preset_texts(model::project::Project& project) {
  // The built-in catalogue is made only for a project that holds some catalogue item.
  const bool items = std::ranges::any_of(
      project.timeline.clips, [](const model::clip::Clip& c) { return c.preset_ref && c.group; });
  if (!items) return 0;
  return commands::preset::sync_preset_text_values(project, catalog::presets::builtin());
}

}  // namespace qm_core::edit
