// Pictures the editor's pickers show: the person's own cursor pictures (PNG files kept in the
// data folder's "Cursors") and the emoji artwork of one look.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result cursor_import(Context& c);
Result cursor_library(Context& c);
Result emoji_pictures(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PICKER_BODIES                                   \
  {"cursor_import", &::qm_desktop::commands::cursor_import},       \
      {"cursor_library", &::qm_desktop::commands::cursor_library}, \
      {"emoji_pictures", &::qm_desktop::commands::emoji_pictures},
