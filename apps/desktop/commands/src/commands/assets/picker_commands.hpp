// Pictures the editor's pickers show: the person's own cursor pictures (PNG files kept in the
// data folder's "Cursors") and the emoji artwork of one look.
#pragma once

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the pickers' bodies reach: the files the pages may load, and the call.
struct PickerContext : CallArgs {
  web::AssetScope& assets;
  static PickerContext from(Context& c);
};

Result cursor_import(PickerContext& c);
Result cursor_library(PickerContext& c);
Result emoji_pictures(PickerContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PICKER_BODIES                                                                  \
  {"cursor_import", &::qm_desktop::commands::in_context<&::qm_desktop::commands::cursor_import>}, \
      {"cursor_library",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::cursor_library>},             \
      {"emoji_pictures",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::emoji_pictures>},
