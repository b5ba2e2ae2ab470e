// The asset library as the page sees it: the person's reusable media with posters and sound
// peaks, the generated sounds and music beside it, and adding, moving, deleting, relabelling
// and tracing its files.
#pragma once

#include "commands/assets/caption_style_commands.hpp"
#include "commands/assets/picker_commands.hpp"
#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result asset_library(Context& c);
Result asset_library_add(Context& c);
Result asset_library_move(Context& c);
Result asset_library_delete(Context& c);
Result asset_library_new_folder(Context& c);
Result asset_library_relabel(Context& c);
Result asset_library_used_by(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_ASSET_LIBRARY_BODIES                                                \
  {"asset_library", &::qm_desktop::commands::asset_library},                           \
      {"asset_library_add", &::qm_desktop::commands::asset_library_add},               \
      {"asset_library_delete", &::qm_desktop::commands::asset_library_delete},         \
      {"asset_library_move", &::qm_desktop::commands::asset_library_move},             \
      {"asset_library_new_folder", &::qm_desktop::commands::asset_library_new_folder}, \
      {"asset_library_relabel", &::qm_desktop::commands::asset_library_relabel},       \
      {"asset_library_used_by", &::qm_desktop::commands::asset_library_used_by},       \
      QM_DESKTOP_CAPTION_STYLE_BODIES QM_DESKTOP_PICKER_BODIES
