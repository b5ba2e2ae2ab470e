// The brand kits of the asset library as the page sees them: listing, saving, renaming,
// deleting, adding LUTs and characters, a character's moving tile, and the one-file form kits are
// shared in.
#pragma once

#include "commands/assets/asset_library.hpp"

namespace qm_desktop::commands {

Result brand_kits(AssetLibraryContext& c);
Result brand_kit_save(AssetLibraryContext& c);
Result brand_kit_delete(AssetLibraryContext& c);
Result brand_kit_add_character(AssetLibraryContext& c);
Result brand_kit_add_lut(AssetLibraryContext& c);
Result brand_kit_export(AssetLibraryContext& c);
Result brand_kit_import(AssetLibraryContext& c);
// The 48 frames of a character file as a small moving tile (commands/assets/character_tiles).
Result character_frames(AssetLibraryContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_BRAND_KIT_BODIES                                                             \
  {"brand_kit_add_character",                                                                   \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kit_add_character>},      \
      {"brand_kit_add_lut",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kit_add_lut>},        \
      {"brand_kit_delete",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kit_delete>},         \
      {"brand_kit_export",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kit_export>},         \
      {"brand_kit_import",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kit_import>},         \
      {"brand_kit_save",                                                                        \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kit_save>},           \
      {"brand_kits", &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_kits>}, \
      {"character_frames",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::character_frames>},
