/*
 * Picks a label for a shot by testing null, then preset, then work, so a preset wins when a shot
 * has both.
 */
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/template_records.hpp"
#include "tools/presets/presets.hpp"

namespace qm_mcp::project_template {

std::string option_name(const qm_core::catalog::project_template::TemplateShot* shot) {
  if (!shot) return "plain";
  if (shot->preset) {
    const auto* entry = qm_core::catalog::presets::find(*shot->preset);
    return entry ? entry->name : *shot->preset;
  }
  if (shot->work) return "Full-screen footage";
  return "plain";
}

}  // namespace qm_mcp::project_template
