// Going back to the version used before the last update, from the About page: what can be gone
// back to, and the go-back itself with its progress ("version:go-back").
#pragma once

#include "commands/updates/updates_context.hpp"

namespace qm_desktop::commands {

Result version_go_back_info(UpdatesContext& c);
Result version_go_back(UpdatesContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_GO_BACK_BODIES                                                  \
  {"version_go_back",                                                              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::version_go_back>}, \
      {"version_go_back_info",                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::version_go_back_info>},
