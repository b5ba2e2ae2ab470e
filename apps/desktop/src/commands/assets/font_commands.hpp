// Web font families in the fonts folder from the page: search the catalogue, install, remove
// and list them. The catalogue and the downloads are the tool layer's fonts module.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result fonts_search(Context& c);
Result fonts_install(Context& c);
Result fonts_remove(Context& c);
Result fonts_installed(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_FONT_BODIES                                                                  \
  {"fonts_install", &::qm_desktop::commands::fonts_install},                                   \
      {"fonts_installed", &::qm_desktop::commands::fonts_installed},                           \
      {"fonts_remove", &::qm_desktop::commands::fonts_remove},                                 \
      {"fonts_search", &::qm_desktop::commands::fonts_search},
