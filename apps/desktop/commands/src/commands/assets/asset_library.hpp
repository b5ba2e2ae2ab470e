// The asset library as the page sees it: the person's reusable media with posters and sound
// peaks, the generated sounds and music beside it, and adding, moving, deleting, relabelling
// and tracing its files.
#pragma once

#include "commands/assets/caption_style_commands.hpp"
#include "commands/assets/picker_commands.hpp"
#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the bodies of the asset library and its brand kits reach: the library's projects (which
// of them use a file or a brand), the settings (the asset library's place), the files the pages
// may load, the shell (its window thread draws a character's tile, its events tell the pages of
// a change), and the call.
struct AssetLibraryContext : CallArgs {
  state::AppState& state;
  settings::Settings& settings;
  web::AssetScope& assets;
  shell::Shell& shell;
  static AssetLibraryContext from(Context& c);
};

Result asset_library(AssetLibraryContext& c);
Result asset_library_add(AssetLibraryContext& c);
Result asset_library_move(AssetLibraryContext& c);
Result asset_library_delete(AssetLibraryContext& c);
Result asset_library_new_folder(AssetLibraryContext& c);
Result asset_library_relabel(AssetLibraryContext& c);
Result asset_library_used_by(AssetLibraryContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_ASSET_LIBRARY_BODIES                                                           \
  {"asset_library", &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library>}, \
      {"asset_library_add",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library_add>},          \
      {"asset_library_delete",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library_delete>},       \
      {"asset_library_move",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library_move>},         \
      {"asset_library_new_folder",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library_new_folder>},   \
      {"asset_library_relabel",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library_relabel>},      \
      {"asset_library_used_by",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::asset_library_used_by>},      \
      QM_DESKTOP_CAPTION_STYLE_BODIES QM_DESKTOP_PICKER_BODIES
