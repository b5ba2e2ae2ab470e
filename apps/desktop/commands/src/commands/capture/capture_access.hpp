// What the recorder may use before it records: the four permissions, a permission request, and
// whether key and click capture can read the input devices (with how the person could get that
// access); and the folder a file dialog starts in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the recorder's checks reach: the library's folder and the settings (where a file dialog
// starts), and the call.
struct CaptureAccessContext : CallArgs {
  state::AppState& state;
  settings::Settings& settings;
  static CaptureAccessContext from(Context& c);
};

Result permissions_status(CaptureAccessContext& c);
Result permission_request(CaptureAccessContext& c);
Result input_access_status(CaptureAccessContext& c);
Result dialog_dir(CaptureAccessContext& c);

namespace access {

// "wayland", "x11" or "none", from WAYLAND_DISPLAY, XDG_SESSION_TYPE and DISPLAY.
std::string session_type(const char* wayland_display, const char* session_type,
                         const char* display);
// Whether `user` stands in the member list of the "input" line of a group file's text.
bool listed_in_input_group(std::string_view group_file, std::string_view user);
// Whether `id -Gn` printed the group "input".
bool input_among_groups(std::string_view id_output);

}  // namespace access

}  // namespace qm_desktop::commands

#define QM_DESKTOP_CAPTURE_ACCESS_BODIES                                                    \
  {"dialog_dir", &::qm_desktop::commands::in_context<&::qm_desktop::commands::dialog_dir>}, \
      {"input_access_status",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::input_access_status>},  \
      {"permission_request",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::permission_request>},   \
      {"permissions_status",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::permissions_status>},
