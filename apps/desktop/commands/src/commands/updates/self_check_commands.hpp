// The self-check from the window: the engine's export self-test run with its progress shown
// ("self-check:progress"), and the last report saved as a text file where the person chose.
#pragma once

#include <optional>
#include <string>

#include "commands/updates/updates_context.hpp"

namespace qm_desktop::commands {

Result app_self_check(UpdatesContext& c);
Result app_self_check_save(UpdatesContext& c);

// The program's last report (none before the first self-check completes).
std::optional<std::string> last_self_check_report();

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SELF_CHECK_BODIES                                              \
  {"app_self_check",                                                              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::app_self_check>}, \
      {"app_self_check_save",                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::app_self_check_save>},
