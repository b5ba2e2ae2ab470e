// The brand kits of the asset library as the page sees them: listing, saving, renaming,
// deleting, adding LUTs and characters, a character's moving tile, and the one-file form kits are
// shared in.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result brand_kits(Context& c);
Result brand_kit_save(Context& c);
Result brand_kit_delete(Context& c);
Result brand_kit_add_character(Context& c);
Result brand_kit_add_lut(Context& c);
Result brand_kit_export(Context& c);
Result brand_kit_import(Context& c);
// The 48 frames of a character file as a small moving tile (commands/assets/character_tiles).
Result character_frames(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_BRAND_KIT_BODIES                                              \
  {"brand_kit_add_character", &::qm_desktop::commands::brand_kit_add_character}, \
      {"brand_kit_add_lut", &::qm_desktop::commands::brand_kit_add_lut},         \
      {"brand_kit_delete", &::qm_desktop::commands::brand_kit_delete},           \
      {"brand_kit_export", &::qm_desktop::commands::brand_kit_export},           \
      {"brand_kit_import", &::qm_desktop::commands::brand_kit_import},           \
      {"brand_kit_save", &::qm_desktop::commands::brand_kit_save},               \
      {"brand_kits", &::qm_desktop::commands::brand_kits},                       \
      {"character_frames", &::qm_desktop::commands::character_frames},
