// Starting a brand kit from a company's web page, and importing a colour lookup table into the
// open project.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result brand_from_website(Context& c);
Result lut_import(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_BRAND_BODIES                                        \
  {"brand_from_website", &::qm_desktop::commands::brand_from_website}, \
      {"lut_import", &::qm_desktop::commands::lut_import},
