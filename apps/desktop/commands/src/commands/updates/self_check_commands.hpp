// The self-check from the window: the engine's export self-test run with its progress shown
// ("self-check:progress"), and the last report saved as a text file where the person chose.
#pragma once

#include <optional>
#include <string>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result app_self_check(Context& c);
Result app_self_check_save(Context& c);

// The program's last report (none before the first self-check completes).
std::optional<std::string> last_self_check_report();

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SELF_CHECK_BODIES                           \
  {"app_self_check", &::qm_desktop::commands::app_self_check}, \
      {"app_self_check_save", &::qm_desktop::commands::app_self_check_save},
