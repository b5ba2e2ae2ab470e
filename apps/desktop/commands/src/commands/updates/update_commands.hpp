// Updates and going back: checking, the status, restarting into a downloaded release, taking
// automatic updates up again, and the projects an earlier version may not open; and the
// maker's notices.
#pragma once

#include "commands/updates/updates_context.hpp"

namespace qm_desktop::commands {

// A manual check without a cancel flag. It answers null whatever the outcome; the result is seen
// through the status.
Result update_check(UpdatesContext& c);
// Starts no check, but as a first use it may construct the service.
Result update_status(UpdatesContext& c);
// Runs the main window's close steps before installing, and quits only if the install succeeds; on
// "update.installFailed" the program keeps running with those steps already done.
Result update_restart(UpdatesContext& c);
// Clears the skipped version before checking, since the check reads it. "about.autoUpdate" is
// turned on only if it had been paused.
Result version_updates_resume(UpdatesContext& c);
// An empty array when the record has no previous version.
Result version_go_back_projects(UpdatesContext& c);
// Only raises the service's cancel flag; it doesn't wait for anything to stop.
Result version_go_back_cancel(UpdatesContext& c);
// Opens the picture folder to the page before the list is returned.
Result announcements_list(UpdatesContext& c);
// True when QM_WRONG_CHIP holds exactly "1".
Result update_wrong_chip(UpdatesContext& c);

}  // namespace qm_desktop::commands

// The last row keeps its comma so another area's list can follow directly. Row order is free, as
// the table is sorted later.
#define QM_DESKTOP_UPDATE_BODIES                                                                \
  {"announcements_list",                                                                        \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::announcements_list>},           \
      {"update_check",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::update_check>},             \
      {"update_restart",                                                                        \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::update_restart>},           \
      {"update_status",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::update_status>},            \
      {"version_go_back_cancel",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::version_go_back_cancel>},   \
      {"version_go_back_projects",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::version_go_back_projects>}, \
      {"update_wrong_chip",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::update_wrong_chip>},        \
      {"version_updates_resume",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::version_updates_resume>},
