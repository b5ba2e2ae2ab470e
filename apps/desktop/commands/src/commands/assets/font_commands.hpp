// Web font families in the fonts folder from the page: search the catalogue, install, remove
// and list them. The catalogue and the downloads are the tool layer's fonts module.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result fonts_search(Context& c);
Result fonts_install(Context& c);
Result fonts_remove(Context& c);
Result fonts_installed(Context& c);

// Script font packs: their state while the worker fetches, the installed families, the
// interface language's pack, the computer's own font in place of a pack, and removal.
Result font_packs_state(Context& c);
Result font_packs_list(Context& c);
Result font_packs_for_interface(Context& c);
Result font_packs_use_system(Context& c);
Result font_packs_remove(Context& c);

// After every change of the installed fonts: the preview lays the open project out again and
// the page hears "fonts:changed".
void fonts_changed(app::App& app);
// Start-up's step: the background pack worker, fed by the preview and sending its state.
void font_packs_start_worker(app::App& app);
void font_packs_stop_worker();

}  // namespace qm_desktop::commands

#define QM_DESKTOP_FONT_BODIES                                                     \
  {"font_packs_for_interface", &::qm_desktop::commands::font_packs_for_interface}, \
      {"font_packs_list", &::qm_desktop::commands::font_packs_list},               \
      {"font_packs_remove", &::qm_desktop::commands::font_packs_remove},           \
      {"font_packs_state", &::qm_desktop::commands::font_packs_state},             \
      {"font_packs_use_system", &::qm_desktop::commands::font_packs_use_system},   \
      {"fonts_install", &::qm_desktop::commands::fonts_install},                   \
      {"fonts_installed", &::qm_desktop::commands::fonts_installed},               \
      {"fonts_remove", &::qm_desktop::commands::fonts_remove},                     \
      {"fonts_search", &::qm_desktop::commands::fonts_search},
