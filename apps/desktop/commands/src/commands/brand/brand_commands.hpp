// Starting a brand kit from a company's web page, and importing a colour lookup table into the
// open project.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::state {
class AppState;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct BrandContext : CallArgs {
  state::AppState& state;
  static BrandContext from(Context& c);
};

Result brand_from_website(BrandContext& c);
Result lut_import(BrandContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_BRAND_BODIES                                                       \
  {"brand_from_website",                                                              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::brand_from_website>}, \
      {"lut_import", &::qm_desktop::commands::in_context<&::qm_desktop::commands::lut_import>},
