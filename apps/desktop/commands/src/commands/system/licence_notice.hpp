// The notice of the open-source parts the program uses: one text file put together from the
// notices carried in the program, written into the cache folder and opened with the person's
// text viewer.
#pragma once

#include <string>

#include "commands/bodies.hpp"

namespace qm_desktop::shell {
class Shell;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct NoticeContext : CallArgs {
  shell::Shell& shell;
  static NoticeContext from(Context& c);
};

// The whole text: heading, the parts with their licences, FFmpeg's section with the LGPL 2.1,
// the models note, the package list, and an application image's own notices when APPDIR is set.
std::string licence_notice_text();

Result licenses_open(NoticeContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_NOTICE_BODIES \
  {"licenses_open", &::qm_desktop::commands::in_context<&::qm_desktop::commands::licenses_open>},
