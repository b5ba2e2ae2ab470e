// Web font families in the fonts folder from the page: search the catalogue, install, remove
// and list them. The catalogue and the downloads are the tool layer's fonts module.
#pragma once

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the fonts' bodies reach: the open project and its preview (laid out again after a change),
// the settings (another font service), the background jobs (a pack fetched after the call), the
// shell (its events), and the call.
struct FontContext : CallArgs {
  state::AppState& state;
  preview::PreviewSlot& preview;
  settings::Settings& settings;
  jobs::Jobs& background;
  shell::Shell& shell;
  static FontContext from(Context& c);
};

Result fonts_search(FontContext& c);
Result fonts_install(FontContext& c);
Result fonts_remove(FontContext& c);
Result fonts_installed(FontContext& c);

// Script font packs: their state while the worker fetches, the installed families, the
// interface language's pack, the computer's own font in place of a pack, and removal.
Result font_packs_state(FontContext& c);
Result font_packs_list(FontContext& c);
Result font_packs_for_interface(FontContext& c);
Result font_packs_use_system(FontContext& c);
Result font_packs_remove(FontContext& c);

// After every change of the installed fonts: the preview lays the open project out again and
// the page hears "fonts:changed".
void fonts_changed(state::AppState& state, preview::PreviewSlot& preview, shell::Shell& shell);
// Start-up's step: the background pack worker, fed by the preview and sending its state.
void font_packs_start_worker(services::Host& host);
void font_packs_stop_worker();

}  // namespace qm_desktop::commands

#define QM_DESKTOP_FONT_BODIES                                                               \
  {"font_packs_for_interface",                                                               \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::font_packs_for_interface>},  \
      {"font_packs_list",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::font_packs_list>},       \
      {"font_packs_remove",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::font_packs_remove>},     \
      {"font_packs_state",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::font_packs_state>},      \
      {"font_packs_use_system",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::font_packs_use_system>}, \
      {"fonts_install",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::fonts_install>},         \
      {"fonts_installed",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::fonts_installed>},       \
      {"fonts_remove",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::fonts_remove>},          \
      {"fonts_search",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::fonts_search>},
